// Selector members of grids, math paths and transition lists, written once
// over a description of each type.
#include "ui/ue2/panels/ue2_selector.h"

#include <stddef.h>
#include <string.h>

#include "ui/interfaces/ctrl_selector.h"
#include "ui/ue2/base/ue2_control_internal.h"

using namespace ue2control;

namespace {

// Slots 103 to 107 are the same on the three interfaces.
struct HighlightSlots {
  // The whole panel table comes first, so the members after it land on the slots that follow the
  // panel's own.
  IControlPanel_Methods panel;
  void (*setHighlight)(IControlObj *self, int32_t index);
  int32_t (*getHighlight)(IControlObj *self);
  void (*nudgeHighlight)(IControlObj *self, int32_t step);
  int32_t (*getHighlightStyle)(IControlObj *self);
  IErrorClass *(*setHighlightStyle)(IControlObj *self, int32_t style);
};
// A method table is read through HighlightSlots by offset alone. The last slot is compared on the
// three types, so a slot added ahead of it in one interface stops the build here instead of
// shifting the calls.
static_assert(offsetof(HighlightSlots, setHighlight) == offsetof(IControlGrid_Methods, setHighlight));
static_assert(offsetof(HighlightSlots, setHighlightStyle) == offsetof(IControlGrid_Methods, setHighlightStyle));
static_assert(offsetof(HighlightSlots, setHighlightStyle) == offsetof(IControlMathPath_Methods, setHighlightStyle));
static_assert(offsetof(HighlightSlots, setHighlightStyle) ==
              offsetof(IControlTransitionList_Methods, setHighlightStyle));

// A two-word cached value: its place in the type's record and its bit.
struct Field {
  // Zero can stand for "none" because each record begins with its UE2PanelCache, so no field of a
  // type's own lies there.
  size_t offset; // 0: the type has no such field
  // Set in the cache's dirtyFlags by the setter and tested by the getter. Without it the stored
  // word counts as not given.
  uint32_t bit;
};

// What the shared members need to know of a type at run time. Slots whose place or signature
// differs between the types come through the template argument M instead, so a call has to name a
// Kind and an M of the same type.
struct Kind {
  InterfaceID id;
  // The least methodCount an object must report before its table is read as this type's.
  uint32_t slotCount;
  size_t cacheSize;
  // input stands for two neighbouring words under one bit; the other three are single words.
  Field highlight, style, type, input;
  // What getType leaves in the out value when the handle fails its check.
  int32_t typePreset;
};

// The initialisers go by position: highlight, style, type, input. The grid's record has no input
// words, hence the empty last field.
const Kind GridKind = {IControlGridClass_ID,
                       IControlGrid_SlotCount,
                       sizeof(UE2GridCache),
                       {offsetof(UE2GridCache, highlight), UE2GridCache_Highlight},
                       {offsetof(UE2GridCache, highlightStyle), UE2GridCache_HighlightStyle},
                       {offsetof(UE2GridCache, pendingType), UE2GridCache_Type},
                       {0, 0},
                       0};
// The one kind here with all four fields filled.
const Kind PathKind = {IControlMathPathClass_ID,
                       IControlMathPath_SlotCount,
                       sizeof(UE2MathPathCache),
                       {offsetof(UE2MathPathCache, highlight), UE2MathPathCache_Highlight},
                       {offsetof(UE2MathPathCache, highlightStyle), UE2MathPathCache_HighlightStyle},
                       {offsetof(UE2MathPathCache, pathType), UE2MathPathCache_Type},
                       {offsetof(UE2MathPathCache, inputMode), UE2MathPathCache_Input},
                       1};
// The empty field is the third one, type. Dropping it would move the input offset into type
// without an error, since both are Fields.
const Kind ListKind = {IControlTransitionListClass_ID,
                       IControlTransitionList_SlotCount,
                       sizeof(UE2TransitionListCache),
                       {offsetof(UE2TransitionListCache, highlight), UE2TransitionListCache_Highlight},
                       {offsetof(UE2TransitionListCache, highlightStyle), UE2TransitionListCache_HighlightStyle},
                       {0, 0},
                       {offsetof(UE2TransitionListCache, inputAxis), UE2TransitionListCache_Input},
                       0};
// The input pair is reached as w[0] and w[1] from the first word's offset, so the factor has to
// follow directly, 4 bytes on. A field put between them would be overwritten by the setter.
static_assert(offsetof(UE2MathPathCache, inputFactor) == offsetof(UE2MathPathCache, inputMode) + 4);
static_assert(offsetof(UE2TransitionListCache, inputFactor) == offsetof(UE2TransitionListCache, inputAxis) + 4);

// The handle's object is an interface of the kind.
bool ofKind(UE2Control *h, const Kind &k) {
  // Reads through both pointers untested, so callers check the handle and its object first. The id
  // picks the type and the count makes sure that the table reaches the type's last slot.
  IUnknownBaseClass *o = h->controlInterface;
  return o->interfaceId == k.id && o->methodCount >= (int32_t)k.slotCount;
}
// The full check.
bool full(UE2Control *h, const Kind &k) { return valid(h) && ofKind(h, k); }
// The settle members' check: handle and an object of the kind.
bool shortCheck(UE2Control *h, const Kind &k) {
  // The null tests must stay in front, as ofKind dereferences both. Unlike full, this does not ask
  // for the application or client context.
  return h != nullptr && h->controlInterface != nullptr && ofKind(h, k);
}
// Made with a null context, because the handle may itself be null or have no context to give.
UE2Error *shortFailure() { return UE2Error_createErrorNum(nullptr, UE2Error_BadArgument); }

// An unchecked cast: it holds only after ofKind has passed for the Kind that belongs to M.
template <typename M>
const M *table(UE2Control *h) {
  return (const M *)h->controlInterface->methodTable;
}
// Fits the three types, as the asserts above hold the shared slots in place, so the highlight
// members need no template argument.
const HighlightSlots *highlightSlots(UE2Control *h) { return table<HighlightSlots>(h); }
IControlObj *obj(UE2Control *h) { return (IControlObj *)h->controlInterface; }

// The cache's word at a field, or null when no cache of the type is open.
int32_t *cached(UE2Control *h, const Field &f) {
  // A field of {0, 0} also ends here, which sends its caller to the interface. The offset fits
  // only a record of the handle's own type, so the cache must have been opened with the same Kind.
  if (h->propertyCache == nullptr || f.offset == 0) return nullptr;
  return (int32_t *)((char *)h->propertyCache + f.offset);
}
// Does not test propertyCache; callers first make sure that cached gave a non-null word.
bool dirty(UE2Control *h, const Field &f) { return (h->propertyCache->dirtyFlags & f.bit) != 0; }

// A cached setter of one or two words: into the open cache, else through
// the interface.
template <typename Call>
UE2Error *cachedSet(UE2Control *h, const Kind &k, const Field &f, int32_t a, int32_t b, int words, Call call) {
  // The check precedes the lock because Locked works on the handle.
  if (!full(h, k)) return invalid(h);
  IErrorClass *e = nullptr;
  {
    // The inner block ends the lock's life before wrap converts the error.
    Locked lock(h);
    // The value is stored as given and the interface is not called, so a value it would refuse
    // brings no error yet. With a cache open, UE2MathPath_setHighlight(p, 3) writes 3 to
    // highlight, sets 0x20000 in dirtyFlags and leaves e null.
    if (int32_t *w = cached(h, f)) {
      w[0] = a;
      // One-word callers pass 0 for b, which is not written; writing it would overwrite the field
      // that follows.
      if (words == 2) w[1] = b;
      // Without the bit the getter would go on reporting the interface's value.
      h->propertyCache->dirtyFlags |= f.bit;
    } else {
      e = call(h);
    }
  }
  return wrap(h, e);
}

// A cached getter of one word: the preset first, then the cache's value
// while its bit is set, else the interface's.
template <typename Call>
UE2Error *cachedGet(UE2Control *h, const Kind &k, const Field &f, int32_t preset, int32_t *out, Call call) {
  // A caller that ignores the returned error still reads a defined value, for example -1 from
  // getHighlight on an invalid handle.
  if (out != nullptr) *out = preset;
  if (!full(h, k)) return invalid(h);
  // Tested after the handle, so an invalid handle with a null out reports the handle.
  if (out == nullptr) return bad(h);
  Locked lock(h);
  // An open cache alone is not enough, as its word may not have been set. If only a math path's
  // style was cached, dirtyFlags holds 0x40000; getHighlight tests 0x20000, finds it clear and
  // asks the interface.
  int32_t *w = cached(h, f);
  *out = w != nullptr && dirty(h, f) ? w[0] : call(h);
  return nullptr;
}

// For members with no word in the cache records: the call reaches the interface even while a cache
// is open.
template <typename Call>
UE2Error *plain(UE2Control *h, const Kind &k, Call call) {
  if (!full(h, k)) return invalid(h);
  IErrorClass *e = nullptr;
  {
    Locked lock(h);
    e = call(h);
  }
  return wrap(h, e);
}

// Like plain, but with the short check and its own failure. clientContext may be null at the
// conversion, since shortCheck does not look at it, so the error goes to UE2Error_fromInterface
// instead of wrap.
template <typename Call>
UE2Error *settle(UE2Control *h, const Kind &k, Call call) {
  if (!shortCheck(h, k)) return shortFailure();
  IErrorClass *e = nullptr;
  {
    Locked lock(h);
    e = call(h);
  }
  return UE2Error_fromInterface(h->clientContext, e);
}

/* ---- the members, once ---- */

UE2Error *setHighlight(UE2Control *h, const Kind &k, int32_t index) {
  // The slot returns nothing, so the lambda supplies a null error and no complaint about the index
  // can come back on either way.
  return cachedSet(h, k, k.highlight, index, 0, 1, [&](UE2Control *c) -> IErrorClass * {
    highlightSlots(c)->setHighlight(obj(c), index);
    return nullptr;
  });
}
UE2Error *getHighlight(UE2Control *h, const Kind &k, int32_t *out) {
  return cachedGet(h, k, k.highlight, -1, out, [](UE2Control *c) { return highlightSlots(c)->getHighlight(obj(c)); });
}
UE2Error *setHighlightStyle(UE2Control *h, const Kind &k, int32_t style) {
  // Here the slot does return an error, but it reaches the caller only when no cache takes the
  // value.
  return cachedSet(h, k, k.style, style, 0, 1,
                   [&](UE2Control *c) { return highlightSlots(c)->setHighlightStyle(obj(c), style); });
}
UE2Error *getHighlightStyle(UE2Control *h, const Kind &k, int32_t *out) {
  return cachedGet(h, k, k.style, 0, out, [](UE2Control *c) { return highlightSlots(c)->getHighlightStyle(obj(c)); });
}

// Both words share one bit, so the pair is cached and reported together. On an open math path
// cache, mode 1 with factor 0x10000 (1.0 in 16.16) stores 1 and 65536 and sets 0x100000.
template <typename M>
UE2Error *setInputSettings(UE2Control *h, const Kind &k, int32_t a, int32_t b) {
  return cachedSet(h, k, k.input, a, b, 2, [&](UE2Control *c) { return table<M>(c)->setInputSettings(obj(c), a, b); });
}
// Does not go through cachedGet, which handles one word and a slot that returns its value; this
// slot fills two outs and returns an error. There is no preset, so a failed check leaves both outs
// untouched.
template <typename M>
UE2Error *getInputSettings(UE2Control *h, const Kind &k, int32_t *a, int32_t *b) {
  if (!full(h, k)) return invalid(h);
  if (a == nullptr || b == nullptr) return bad(h);
  IErrorClass *e = nullptr;
  {
    Locked lock(h);
    int32_t *w = cached(h, k.input);
    if (w != nullptr && dirty(h, k.input)) {
      *a = w[0];
      *b = w[1];
    } else {
      e = table<M>(h)->getInputSettings(obj(h), a, b);
    }
  }
  return wrap(h, e);
}

// For the two types with a start and an end margin. The grid has four margins and calls plain
// itself.
template <typename M>
UE2Error *setDragMargins2(UE2Control *h, const Kind &k, int32_t start, int32_t end) {
  return plain(h, k, [&](UE2Control *c) { return table<M>(c)->setDragMargins(obj(c), start, end); });
}
template <typename M>
UE2Error *getDragMargins2(UE2Control *h, const Kind &k, int32_t *start, int32_t *end) {
  // plain repeats this check. It stands here too so that an invalid handle is reported ahead of a
  // null out.
  if (!full(h, k)) return invalid(h);
  if (start == nullptr || end == nullptr) return bad(h);
  return plain(h, k, [&](UE2Control *c) { return table<M>(c)->getDragMargins(obj(c), start, end); });
}

// form and curve are handed on separately; joining them into one code is left to the interface.
template <typename M>
UE2Error *setSettleType(UE2Control *h, const Kind &k, int32_t form, int32_t curve) {
  return settle(h, k, [&](UE2Control *c) { return table<M>(c)->setSettleAnimationType(obj(c), form, curve); });
}
// The outs go to the interface untested, because either may be null.
template <typename M>
UE2Error *getSettleType(UE2Control *h, const Kind &k, int32_t *form, int32_t *curve) {
  return settle(h, k, [&](UE2Control *c) { return table<M>(c)->getSettleAnimationType(obj(c), form, curve); });
}
template <typename M>
UE2Error *setSettleDuration(UE2Control *h, const Kind &k, int32_t ms) {
  return settle(h, k, [&](UE2Control *c) { return table<M>(c)->setSettleAnimationDuration(obj(c), ms); });
}
template <typename M>
UE2Error *getSettleDuration(UE2Control *h, const Kind &k, int32_t *out) {
  // Asks for the client context as well, which the other settle members do not. A null out gives
  // the same failure as a bad handle, and out is not written then.
  if (!shortCheck(h, k) || h->clientContext == nullptr || out == nullptr) return shortFailure();
  Locked lock(h);
  *out = table<M>(h)->getSettleAnimationDuration(obj(h));
  return nullptr;
}

// Opens a cache of the kind's record size.
UE2Error *begin(UE2Control *h, const Kind &k) {
  if (!full(h, k)) return invalid(h);
  Locked lock(h);
  // The size must be the type's whole record. With only the container's size, cached would point
  // past the end of the allocation.
  return UE2Control_createCache(h->application, k.cacheSize, &h->propertyCache);
}

using GridM = IControlGrid_Methods;
using PathM = IControlMathPath_Methods;
using ListM = IControlTransitionList_Methods;

} // namespace

/* ---- the caches ---- */

UE2Error *UE2Grid_beginPropertyCache(UE2Grid *g) { return begin(UE2Control_from(g), GridKind); }
// The Kind sets the record size and the check together: a handle on a grid object fails on the
// interface id, so it cannot get a math path record.
UE2Error *UE2MathPath_beginPropertyCache(UE2MathPath *p) { return begin(UE2Control_from(p), PathKind); }
UE2Error *UE2TransitionList_beginPropertyCache(UE2TransitionList *l) { return begin(UE2Control_from(l), ListKind); }

/* ---- grid ---- */

UE2Error *UE2Grid_setHighlight(UE2Grid *g, int32_t index) { return setHighlight(UE2Control_from(g), GridKind, index); }
UE2Error *UE2Grid_getHighlight(UE2Grid *g, int32_t *out) { return getHighlight(UE2Control_from(g), GridKind, out); }
UE2Error *UE2Grid_setHighlightStyle(UE2Grid *g, int32_t style) { return setHighlightStyle(UE2Control_from(g), GridKind, style); }
UE2Error *UE2Grid_getHighlightStyle(UE2Grid *g, int32_t *out) { return getHighlightStyle(UE2Control_from(g), GridKind, out); }
UE2Error *UE2Grid_setType(UE2Grid *g, int32_t type) {
  // The cache keeps the type word unchanged, so getType returns the bits as given while the cache
  // is open and may return fewer once the grid has applied them.
  return cachedSet(UE2Control_from(g), GridKind, GridKind.type, type, 0, 1, [&](UE2Control *c) -> IErrorClass * {
    table<GridM>(c)->setType(obj(c), type);
    return nullptr;
  });
}
UE2Error *UE2Grid_getType(UE2Grid *g, int32_t *out) {
  return cachedGet(UE2Control_from(g), GridKind, GridKind.type, GridKind.typePreset, out,
                   [](UE2Control *c) { return table<GridM>(c)->getType(obj(c)); });
}
UE2Error *UE2Grid_setDragMargins(UE2Grid *g, int32_t left, int32_t right, int32_t bottom, int32_t top) {
  return plain(UE2Control_from(g), GridKind,
               [&](UE2Control *c) { return table<GridM>(c)->setDragMargins(obj(c), left, right, bottom, top); });
}
UE2Error *UE2Grid_getDragMargins(UE2Grid *g, int32_t *left, int32_t *right, int32_t *bottom, int32_t *top) {
  // The outs are passed on without a null test, unlike the two-margin getter.
  return plain(UE2Control_from(g), GridKind,
               [&](UE2Control *c) { return table<GridM>(c)->getDragMargins(obj(c), left, right, bottom, top); });
}

/* ---- math path ---- */

UE2Error *UE2MathPath_setHighlight(UE2MathPath *p, int32_t index) { return setHighlight(UE2Control_from(p), PathKind, index); }
UE2Error *UE2MathPath_getHighlight(UE2MathPath *p, int32_t *out) { return getHighlight(UE2Control_from(p), PathKind, out); }
UE2Error *UE2MathPath_setHighlightStyle(UE2MathPath *p, int32_t style) {
  return setHighlightStyle(UE2Control_from(p), PathKind, style);
}
UE2Error *UE2MathPath_getHighlightStyle(UE2MathPath *p, int32_t *out) {
  return getHighlightStyle(UE2Control_from(p), PathKind, out);
}
UE2Error *UE2MathPath_setType(UE2MathPath *p, int32_t type) {
  // An unknown type brings the interface's error only with no cache open; otherwise this call
  // succeeds and the word waits in the record.
  return cachedSet(UE2Control_from(p), PathKind, PathKind.type, type, 0, 1,
                   [&](UE2Control *c) { return table<PathM>(c)->setType(obj(c), type); });
}
UE2Error *UE2MathPath_getType(UE2MathPath *p, int32_t *out) {
  // The preset is 1 here, so a failed check leaves 1 in out, where the grid's getter leaves 0.
  return cachedGet(UE2Control_from(p), PathKind, PathKind.type, PathKind.typePreset, out,
                   [](UE2Control *c) { return table<PathM>(c)->getType(obj(c)); });
}
UE2Error *UE2MathPath_setDragMargins(UE2MathPath *p, int32_t start, int32_t end) {
  // PathM and PathKind must change together: the Kind checks the object and M decides which slots
  // are called.
  return setDragMargins2<PathM>(UE2Control_from(p), PathKind, start, end);
}
UE2Error *UE2MathPath_getDragMargins(UE2MathPath *p, int32_t *start, int32_t *end) {
  return getDragMargins2<PathM>(UE2Control_from(p), PathKind, start, end);
}
UE2Error *UE2MathPath_setSettleAnimationType(UE2MathPath *p, int32_t form, int32_t curve) {
  return setSettleType<PathM>(UE2Control_from(p), PathKind, form, curve);
}
UE2Error *UE2MathPath_getSettleAnimationType(UE2MathPath *p, int32_t *form, int32_t *curve) {
  return getSettleType<PathM>(UE2Control_from(p), PathKind, form, curve);
}
UE2Error *UE2MathPath_setSettleAnimationDuration(UE2MathPath *p, int32_t ms) {
  return setSettleDuration<PathM>(UE2Control_from(p), PathKind, ms);
}
UE2Error *UE2MathPath_getSettleAnimationDuration(UE2MathPath *p, int32_t *out) {
  return getSettleDuration<PathM>(UE2Control_from(p), PathKind, out);
}
UE2Error *UE2MathPath_setInputSettings(UE2MathPath *p, int32_t mode, int32_t factor) {
  // mode lands in inputMode and factor in inputFactor, the order the layout assert protects.
  return setInputSettings<PathM>(UE2Control_from(p), PathKind, mode, factor);
}
UE2Error *UE2MathPath_getInputSettings(UE2MathPath *p, int32_t *mode, int32_t *factor) {
  return getInputSettings<PathM>(UE2Control_from(p), PathKind, mode, factor);
}

/* ---- transition list ---- */

UE2Error *UE2TransitionList_setHighlight(UE2TransitionList *l, int32_t index) {
  return setHighlight(UE2Control_from(l), ListKind, index);
}
UE2Error *UE2TransitionList_getHighlight(UE2TransitionList *l, int32_t *out) {
  return getHighlight(UE2Control_from(l), ListKind, out);
}
UE2Error *UE2TransitionList_setHighlightStyle(UE2TransitionList *l, int32_t style) {
  return setHighlightStyle(UE2Control_from(l), ListKind, style);
}
UE2Error *UE2TransitionList_getHighlightStyle(UE2TransitionList *l, int32_t *out) {
  return getHighlightStyle(UE2Control_from(l), ListKind, out);
}
UE2Error *UE2TransitionList_setDragMargins(UE2TransitionList *l, int32_t start, int32_t end) {
  // Acts at once, with or without an open cache, as the list's record has no margin words.
  return setDragMargins2<ListM>(UE2Control_from(l), ListKind, start, end);
}
UE2Error *UE2TransitionList_getDragMargins(UE2TransitionList *l, int32_t *start, int32_t *end) {
  return getDragMargins2<ListM>(UE2Control_from(l), ListKind, start, end);
}
UE2Error *UE2TransitionList_setSettleAnimationType(UE2TransitionList *l, int32_t form, int32_t curve) {
  return setSettleType<ListM>(UE2Control_from(l), ListKind, form, curve);
}
UE2Error *UE2TransitionList_getSettleAnimationType(UE2TransitionList *l, int32_t *form, int32_t *curve) {
  return getSettleType<ListM>(UE2Control_from(l), ListKind, form, curve);
}
UE2Error *UE2TransitionList_setSettleAnimationDuration(UE2TransitionList *l, int32_t ms) {
  return setSettleDuration<ListM>(UE2Control_from(l), ListKind, ms);
}
UE2Error *UE2TransitionList_getSettleAnimationDuration(UE2TransitionList *l, int32_t *out) {
  return getSettleDuration<ListM>(UE2Control_from(l), ListKind, out);
}
UE2Error *UE2TransitionList_setInputSettings(UE2TransitionList *l, int32_t axis, int32_t factor) {
  // axis is the first word of the pair and factor the second; the getter below relies on the same
  // order.
  return setInputSettings<ListM>(UE2Control_from(l), ListKind, axis, factor);
}
UE2Error *UE2TransitionList_getInputSettings(UE2TransitionList *l, int32_t *axis, int32_t *factor) {
  return getInputSettings<ListM>(UE2Control_from(l), ListKind, axis, factor);
}
