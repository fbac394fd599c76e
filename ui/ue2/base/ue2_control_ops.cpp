// Control handles: the common operations (geometry, appearance, state,
// styles, constraints, elements, snapshots).
#include "libraries/platform/memory/pal_mem.h"
#include "ui/interfaces/elements.h"
#include "ui/interfaces/mesh_element.h"
#include "ui/ue2/graphics/ue2_background.h"
#include "ui/ue2/graphics/ue2_bitmap.h"
#include "ui/ue2/graphics/ue2_border.h"
#include "ui/ue2/base/ue2_control_internal.h"
#include "ui/ue2/graphics/ue2_effect.h"
#include "ui/ue2/graphics/ue2_mesh.h"

using namespace ue2control;

namespace {

// Two numbered values: the first with the more-follows flag; stops after a
// failing first.
UE2Error *setPair(UE2Control *h, uint32_t first, int32_t a, int32_t b) {
  // The handle is checked before the flagged first call, so an invalid one sends neither value.
  if (!valid(h)) return invalid(h);
  // The pair uses two adjacent numbers: setPosition writes 0 and 1, setDimensions 2 and 3,
  // setScale 4 and 5. The flag goes on the first number alone, since the second call ends the
  // pair.
  UE2Error *e = UE2Control_setPropertyInternal(h, first | UE2Control_MoreFollows, a);
  if (e != nullptr) return e;
  return UE2Control_setPropertyInternal(h, first + 1, b);
}

// Two numbered values, written to the outs only when both were read.
UE2Error *getPair(UE2Control *h, uint32_t first, int32_t *a, int32_t *b) {
  if (!valid(h)) return invalid(h);
  if (a == nullptr || b == nullptr) return bad(h);
  // Reading into locals keeps the caller's outs unchanged when the second read fails after the
  // first one worked.
  int32_t x = 0, y = 0;
  UE2Error *e = UE2Control_getPropertyInternal(h, first, &x);
  if (e == nullptr) e = UE2Control_getPropertyInternal(h, first + 1, &y);
  if (e != nullptr) return e;
  *a = x;
  *b = y;
  return nullptr;
}

// A special cached field: recorded with its bit while a cache is open,
// otherwise sent through the slot.
template <typename Store, typename Call>
UE2Error *setSpecial(UE2Control *h, uint32_t bit, Store store, Call call) {
  if (!valid(h)) return invalid(h);
  // The lock is held from the cache test to the end, so code that takes the same lock can't close
  // the cache between the test and the store.
  Locked lock(h);
  if (UE2PropertyCache *c = h->propertyCache) {
    store(c);
    // The bit is what makes the stored value count: getSpecial ignores the field without it.
    // Success here means recorded, not accepted, as the slot has not been called.
    c->dirtyFlags |= bit;
    return nullptr;
  }
  return wrap(h, call());
}

// Its getter: out set to preset first; the pending value with the bit,
// else the slot's answer.
template <typename T, typename Read, typename Ask>
UE2Error *getSpecial(UE2Control *h, T *out, T preset, uint32_t bit, Read pending, Ask ask) {
  // The preset is written before the checks, so a caller that ignores the error still reads a
  // defined value.
  if (out != nullptr) *out = preset;
  if (!valid(h)) return invalid(h);
  if (out == nullptr) return bad(h);
  Locked lock(h);
  // A pending value wins over the control's own: after setVisible(h, 0) with a cache open,
  // getVisible gives 0 although the slot was not called. A field whose bit is clear is asked from
  // the slot even while the cache is open.
  UE2PropertyCache *c = h->propertyCache;
  *out = c != nullptr && (c->dirtyFlags & bit) ? (T)pending(c) : (T)ask();
  return nullptr;
}

// A value straight from a getter slot.
template <typename T, typename Ask>
UE2Error *getDirect(UE2Control *h, T *out, Ask ask) {
  // Works like getSpecial without the cache step, so pending values play no part; a refused call
  // leaves 0 in the out.
  if (out != nullptr) *out = 0;
  if (!valid(h)) return invalid(h);
  if (out == nullptr) return bad(h);
  Locked lock(h);
  *out = (T)ask();
  return nullptr;
}

// Styles, constraints and effects need only the handle and its interface.
bool usable(UE2Control *h) { return h != nullptr && h->controlInterface != nullptr; }
// The handle may be null here, so the error is made without a client context.
UE2Error *unusable() { return UE2Error_createErrorNum(nullptr, UE2Error_InvalidHandle); }
// Both ends are included: 0 and 21 pass, -1 and 22 are refused before the slot is reached.
bool constraintKind(int32_t property) { return property >= 0 && property <= 21; }

// Callers number the flags from 1, and the bits have gaps (0x8 and 0x40 are left out), so a plain
// shift would not do: 3 gives 0x10, 5 gives 0x80. Numbers outside 1 to 6 give 0, an empty mask.
uint32_t flagBit(int32_t index) {
  static const uint32_t Bits[] = {0x2, 0x4, 0x10, 0x20, 0x80, 0x100};
  return index >= 1 && index <= 6 ? Bits[index - 1] : 0;
}

// Lets a null control reach a slot as a null interface, without calling UE2Control_getInterface on
// it.
IUnknownBaseClass *interfaceOf(UE2Control *other) { return other != nullptr ? UE2Control_getInterface(other) : nullptr; }

} // namespace

/* ---- numbered values ---- */

UE2Error *UE2Control_setPosition(UE2Control *h, int32_t x, int32_t y) { return setPair(h, 0, x, y); }
UE2Error *UE2Control_getPosition(UE2Control *h, int32_t *x, int32_t *y) { return getPair(h, 0, x, y); }
UE2Error *UE2Control_setDimensions(UE2Control *h, int32_t w, int32_t ht) { return setPair(h, 2, w, ht); }
UE2Error *UE2Control_getDimensions(UE2Control *h, int32_t *w, int32_t *ht) { return getPair(h, 2, w, ht); }

// Converts percent to 16.16 fixed point: 100 becomes 65536, 150 becomes 98304, and 33 becomes
// 21626 with the fraction cut off. Zero and negative percents are refused. The product needs 64
// bits, as 100000 * 65536 does not fit in 32; after the division the largest result, 65536000,
// fits an int32_t.
UE2Error *UE2Control_setScale(UE2Control *h, int32_t xPercent, int32_t yPercent) {
  if (!valid(h)) return invalid(h);
  if (xPercent <= 0 || xPercent > 100000 || yPercent <= 0 || yPercent > 100000) return bad(h);
  int32_t x = (int32_t)(uint32_t)(((uint64_t)xPercent * 0x10000) / 100);
  int32_t y = (int32_t)(uint32_t)(((uint64_t)yPercent * 0x10000) / 100);
  return setPair(h, 4, x, y);
}

UE2Error *UE2Control_getScale(UE2Control *h, int32_t *xPercent, int32_t *yPercent) {
  int32_t x = 0, y = 0;
  // With a null out, getPair is called just for its error: the invalid handle first, then the bad
  // argument. Neither out is written.
  if (xPercent == nullptr || yPercent == nullptr) return getPair(h, 4, xPercent, yPercent);
  // x and y arrive in 16.16. Adding 0x8000 before the shift rounds to the nearest percent and so
  // undoes the truncation in setScale: 21626 * 100 + 32768 = 2195368, which shifts down to 33,
  // where cutting off would give 32.
  UE2Error *e = getPair(h, 4, &x, &y);
  if (e != nullptr) return e;
  *xPercent = (int32_t)((((uint64_t)(uint32_t)x) * 100 + 0x8000) >> 16);
  *yPercent = (int32_t)((((uint64_t)(uint32_t)y) * 100 + 0x8000) >> 16);
  return nullptr;
}

UE2Error *UE2Control_setRotation(UE2Control *h, int32_t rotation) { return UE2Control_setPropertyInternal(h, 6, rotation); }

UE2Error *UE2Control_getRotation(UE2Control *h, int16_t *out) {
  if (out != nullptr) *out = 0;
  // With both a bad handle and a null out, the handle is what gets reported, as in getPair.
  if (out == nullptr) return valid(h) ? bad(h) : invalid(h);
  int32_t v = 0;
  UE2Error *e = UE2Control_getPropertyInternal(h, 6, &v);
  // The property is 32 bits wide and the out 16, so the low 16 bits are kept. On an error the out
  // stays 0.
  if (e == nullptr) *out = (int16_t)v;
  return e;
}

UE2Error *UE2Control_setAlpha(UE2Control *h, int32_t alpha) { return UE2Control_setPropertyInternal(h, 9, alpha); }

UE2Error *UE2Control_getAlpha(UE2Control *h, uint8_t *out) {
  if (out != nullptr) *out = 0;
  if (out == nullptr) return valid(h) ? bad(h) : invalid(h);
  int32_t v = 0;
  UE2Error *e = UE2Control_getPropertyInternal(h, 9, &v);
  // The low 8 bits are kept: 0 to 255 come back unchanged, 256 would read as 0.
  if (e == nullptr) *out = (uint8_t)v;
  return e;
}

/* ---- special cached fields ---- */

UE2Error *UE2Control_setOrigin(UE2Control *h, int32_t x, int32_t y) {
  // Both coordinates share one bit, so they become pending together.
  return setSpecial(h, UE2PropertyCache_Origin, [=](UE2PropertyCache *c) { c->originX = x, c->originY = y; },
                    [=] { return slots(h)->setOrigin(object(h), x, y); });
}

// Two outs don't fit getSpecial, so its steps are repeated here. Unlike there, the outs are not
// preset and keep their old values when the handle or an argument is refused.
UE2Error *UE2Control_getOrigin(UE2Control *h, int32_t *x, int32_t *y) {
  if (!valid(h)) return invalid(h);
  if (x == nullptr || y == nullptr) return bad(h);
  Locked lock(h);
  UE2PropertyCache *c = h->propertyCache;
  if (c != nullptr && (c->dirtyFlags & UE2PropertyCache_Origin)) {
    *x = c->originX;
    *y = c->originY;
  } else {
    // The slot writes through the caller's pointers itself, which is why both had to be checked
    // before this.
    slots(h)->getOrigin(object(h), x, y);
  }
  return nullptr;
}

UE2Error *UE2Control_setVisible(UE2Control *h, int32_t visible) {
  return setSpecial(h, UE2PropertyCache_Visible, [=](UE2PropertyCache *c) { c->visible = visible; },
                    [=] { return slots(h)->setVisible(object(h), visible); });
}
UE2Error *UE2Control_getVisible(UE2Control *h, int32_t *out) {
  return getSpecial(h, out, 0, UE2PropertyCache_Visible, [](UE2PropertyCache *c) { return c->visible; },
                    [=] { return slots(h)->getVisible(object(h)); });
}
UE2Error *UE2Control_setEnabled(UE2Control *h, int32_t enabled) {
  return setSpecial(h, UE2PropertyCache_Enabled, [=](UE2PropertyCache *c) { c->enabled = enabled; },
                    [=] { return slots(h)->setEnabled(object(h), enabled); });
}
UE2Error *UE2Control_getEnabled(UE2Control *h, int32_t *out) {
  return getSpecial(h, out, 0, UE2PropertyCache_Enabled, [](UE2PropertyCache *c) { return c->enabled; },
                    [=] { return slots(h)->getEnabled(object(h)); });
}
UE2Error *UE2Control_setData(UE2Control *h, intptr_t data) {
  return setSpecial(h, UE2PropertyCache_Data, [=](UE2PropertyCache *c) { c->data = data; },
                    [=] { return slots(h)->setData(object(h), data); });
}
UE2Error *UE2Control_getData(UE2Control *h, intptr_t *out) {
  // The cast makes the preset's type match the out pointer. T is deduced from both, and a plain 0
  // would deduce int and fail to compile where intptr_t is wider.
  return getSpecial(h, out, (intptr_t)0, UE2PropertyCache_Data, [](UE2PropertyCache *c) { return c->data; },
                    [=] { return slots(h)->getData(object(h)); });
}
UE2Error *UE2Control_setAcceleratorKey(UE2Control *h, int32_t key) {
  return setSpecial(h, UE2PropertyCache_AcceleratorKey, [=](UE2PropertyCache *c) { c->acceleratorKey = key; },
                    [=] { return slots(h)->setAcceleratorKey(object(h), key); });
}
UE2Error *UE2Control_getAcceleratorKey(UE2Control *h, int32_t *out) {
  // A refused call leaves 0xFFFF00 in the out, not 0 as with the neighbouring getters.
  return getSpecial(h, out, (int32_t)0xFFFF00, UE2PropertyCache_AcceleratorKey,
                    [](UE2PropertyCache *c) { return c->acceleratorKey; },
                    [=] { return slots(h)->getAcceleratorKey(object(h)); });
}
UE2Error *UE2Control_setFocusIndex(UE2Control *h, int32_t index) {
  return setSpecial(h, UE2PropertyCache_FocusIndex, [=](UE2PropertyCache *c) { c->focusIndex = index; },
                    [=] { return slots(h)->setFocusIndex(object(h), index); });
}
UE2Error *UE2Control_getFocusIndex(UE2Control *h, int32_t *out) {
  return getSpecial(h, out, 0, UE2PropertyCache_FocusIndex, [](UE2PropertyCache *c) { return c->focusIndex; },
                    [=] { return slots(h)->getFocusIndex(object(h)); });
}
UE2Error *UE2Control_setDragSupport(UE2Control *h, int32_t support) {
  return setSpecial(h, UE2PropertyCache_DragSupport, [=](UE2PropertyCache *c) { c->dragSupport = support; },
                    [=] {
                      // This slot is in the interactive method table, which may be absent; noSlot
                      // then supplies the error. With a cache open the lookup is not made and the
                      // value is simply recorded.
                      const IControlInteractive_Methods *i = interactive(h);
                      return i != nullptr ? i->setDragSupport(object(h), support) : noSlot(h);
                    });
}
UE2Error *UE2Control_getDragSupport(UE2Control *h, int32_t *out) {
  return getSpecial(h, out, 0, UE2PropertyCache_DragSupport, [](UE2PropertyCache *c) { return c->dragSupport; },
                    [=] {
                      const IControlInteractive_Methods *i = interactive(h);
                      // Without the interactive table the answer is 0 and no error, whereas a
                      // direct set goes to noSlot.
                      return i != nullptr ? i->getDragSupport(object(h)) : 0;
                    });
}

/* ---- never cached ---- */

UE2Error *UE2Control_getDisplayed(UE2Control *h, int32_t *out) {
  // Asks the control even while a cache is open, so a visibility recorded by setVisible is not
  // taken into account here.
  return getDirect(h, out, [=] { return slots(h)->getDisplayed(object(h)); });
}

UE2Error *UE2Control_setFocus(UE2Control *h) {
  if (!valid(h)) return invalid(h);
  Locked lock(h);
  // Focus is requested at once, also during an open cache, ahead of the values still pending
  // there.
  return wrap(h, slots(h)->setFocus(object(h)));
}

UE2Error *UE2Control_getFocus(UE2Control *h, int32_t *out) {
  return getDirect(h, out, [=] { return slots(h)->getFocus(object(h)); });
}

UE2Error *UE2Control_setInteractionStyle(UE2Control *h, int32_t style) {
  if (!valid(h)) return invalid(h);
  Locked lock(h);
  const IControlInteractive_Methods *i = interactive(h);
  // Sent directly, so a missing interactive table shows as an error here even while a cache is
  // open.
  return wrap(h, i != nullptr ? i->setInteractionStyle(object(h), style) : noSlot(h));
}

UE2Error *UE2Control_getInteractionStyle(UE2Control *h, int32_t *out) {
  return getDirect(h, out, [=] {
    const IControlInteractive_Methods *i = interactive(h);
    return i != nullptr ? i->getInteractionStyle(object(h)) : 0;
  });
}

UE2Error *UE2Control_setFlag(UE2Control *h, int32_t index, int32_t on) {
  if (!valid(h)) return invalid(h);
  uint32_t bit = flagBit(index);
  Locked lock(h);
  // The bit is passed as the mask and then as its new state: index 5 sends 0x80 and 0x80 to switch
  // on, 0x80 and 0 to switch off. A non-zero on of whatever size counts as on.
  slots(h)->setFlags(object(h), bit, on ? bit : 0);
  return nullptr;
}

UE2Error *UE2Control_getFlag(UE2Control *h, int32_t index, int32_t *out) {
  if (out != nullptr) *out = 0;
  if (!valid(h)) return invalid(h);
  if (out == nullptr) return bad(h);
  // An index outside 1 to 6 gives mask 0, so the answer is then 0 whatever flags are set. A bit
  // that is set, such as 0x80, is reduced to 1.
  uint32_t bit = flagBit(index);
  Locked lock(h);
  *out = (slots(h)->getFlags(object(h)) & bit) != 0 ? 1 : 0;
  return nullptr;
}

UE2Error *UE2Control_setStyle(UE2Control *h, const char *name) {
  if (!usable(h)) return unusable();
  Locked lock(h);
  // The name is not checked here; a null one is left to the slot.
  return wrap(h, slots(h)->setStyle(object(h), name));
}

UE2Error *UE2Control_applyStyle(UE2Control *h, const char *name) {
  if (!usable(h)) return unusable();
  Locked lock(h);
  return wrap(h, slots(h)->applyStyle(object(h), name));
}

UE2Error *UE2Control_addConstraint(UE2Control *h, int32_t property, int32_t value) {
  if (!usable(h)) return unusable();
  // The range is tested before the lock is taken, and like unusable this makes its error without a
  // client context.
  if (!constraintKind(property)) return UE2Error_createErrorNum(nullptr, UE2Error_BadArgument);
  Locked lock(h);
  return wrap(h, slots(h)->addConstraint(object(h), property, value));
}

UE2Error *UE2Control_addPercentageConstraint(UE2Control *h, int32_t property, int32_t percent) {
  if (!usable(h)) return unusable();
  if (!constraintKind(property)) return UE2Error_createErrorNum(nullptr, UE2Error_BadArgument);
  Locked lock(h);
  // The percentage itself is not limited here; the property number is what gets checked.
  return wrap(h, slots(h)->addPercentageConstraint(object(h), property, percent));
}

UE2Error *UE2Control_removeConstraints(UE2Control *h, int32_t property) {
  if (!usable(h)) return unusable();
  if (!constraintKind(property)) return UE2Error_createErrorNum(nullptr, UE2Error_BadArgument);
  Locked lock(h);
  return wrap(h, slots(h)->removeConstraints(object(h), property));
}

UE2Error *UE2Control_positionBelow(UE2Control *h, UE2Control *other) {
  if (!valid(h)) return invalid(h);
  Locked lock(h);
  // The other control is not tested with valid as h is; a null one goes on as a null interface.
  return wrap(h, slots(h)->positionBelow(object(h), interfaceOf(other)));
}

UE2Error *UE2Control_positionAbove(UE2Control *h, UE2Control *other) {
  if (!valid(h)) return invalid(h);
  Locked lock(h);
  return wrap(h, slots(h)->positionAbove(object(h), interfaceOf(other)));
}

UE2Error *UE2Control_applyEffect(UE2Control *h, void *effect) {
  if (!usable(h)) return unusable();
  // An effect handle without an interface is refused; null removes the
  // control's effects.
  IUnknownBaseClass *interface = UE2Effect_getInterface((UE2Effect *)effect);
  // Both pointers have to be tested, because a null interface alone is also what a removal looks
  // like.
  if (effect != nullptr && interface == nullptr) return UE2Error_createErrorNum(h->clientContext, UE2Error_BadArgument);
  Locked lock(h);
  return wrap(h, slots(h)->applyEffect(object(h), interface));
}

UE2Error *UE2Control_getRenderBounds(UE2Control *h, int32_t *x, int32_t *y, int32_t *width, int32_t *height) {
  if (!valid(h)) return invalid(h);
  // The four outs are required together; a caller interested in the size alone still has to pass x
  // and y.
  if (x == nullptr || y == nullptr || width == nullptr || height == nullptr) return bad(h);
  Locked lock(h);
  return wrap(h, slots(h)->getRenderBounds(object(h), x, y, width, height));
}

// The size limit counts pixels: 64 MiB / 4 bytes is 16777216, so 4096 x 4096 just passes and 4097
// x 4096 is refused. The product is taken in 64 bits so that long sides can't wrap round and slip
// under the limit. A zero width or height passes the test.
UE2Error *UE2Control_getImageSnapshot(UE2Control *h, int32_t x, int32_t y, int32_t width, int32_t height,
                                      UE2Bitmap **out) {
  if (out != nullptr) *out = nullptr;
  if (!valid(h)) return invalid(h);
  if (out == nullptr) return bad(h);
  // A snapshot is width × height 32-bit pixels, kept within 64 MiB.
  if (width < 0 || height < 0 || (int64_t)width * height > ((int64_t)64 << 20) / 4) return bad(h);
  Locked lock(h);
  IPBitmapClass *bitmap = nullptr;
  IErrorClass *e = slots(h)->getImageSnapshot(object(h), x, y, width, height, &bitmap);
  if (e != nullptr) {
    // The slot may have handed out a bitmap along with the error, so its reference is dropped
    // before returning.
    IUnknown_release(bitmap);
    return wrap(h, e);
  }
  // No error and no bitmap is reported as a bad argument, so success means that *out is set.
  if (bitmap == nullptr) return bad(h);
  UE2Bitmap *b = UE2Bitmap_fromInterface(h->application, &bitmap->base);
  // The slot's reference is dropped whether or not the wrapper was made. This relies on the
  // wrapper holding a reference of its own.
  IUnknown_release(bitmap);
  if (b == nullptr) return UE2Error_createOutOfMemory(h->clientContext);
  *out = b;
  return nullptr;
}

/* ---- elements ---- */

UE2Error *UE2Control_setBackground(UE2Control *h, UE2Background *background) {
  if (!valid(h)) return invalid(h);
  Locked lock(h);
  if (UE2PropertyCache *c = h->propertyCache) {
    // While a cache is open, a null background or a cache with no background part leaves things as
    // they are and returns success. With no cache open, a null background goes to the slot.
    if (background == nullptr || c->backgroundCache == nullptr) return nullptr;
    if (background->elementCache != nullptr) {
      UE2Background_copyCache((UE2BackgroundCache *)background->elementCache, c->backgroundCache);
      return nullptr;
    }
    // A background with no cache of its own keeps its values in its element:
    // it reaches the control at once and replaces the background values the
    // batch was holding (an empty cache in their place would lose both).
    UE2Error *e = wrap(h, slots(h)->setBackground(object(h), (IBackgroundClass *)UE2Background_getInterface(background)));
    // The pending values are dropped once the slot has accepted the element; on an error they stay
    // in the batch.
    if (e == nullptr) {
      c->backgroundCache->dirtyFlags = 0;
      // The image values have dirty flags of their own, nested inside. Left set, they would keep
      // an earlier image pending after the new background.
      if (c->backgroundCache->imageCache != nullptr) c->backgroundCache->imageCache->dirtyFlags = 0;
    }
    return e;
  }
  return wrap(h, slots(h)->setBackground(object(h), (IBackgroundClass *)UE2Background_getInterface(background)));
}

UE2Error *UE2Control_getBackground(UE2Control *h, UE2Background **out) {
  if (out != nullptr) *out = nullptr;
  if (!valid(h)) return invalid(h);
  if (out == nullptr) return bad(h);
  Locked lock(h);
  IBackgroundClass *element = nullptr;
  IErrorClass *e = slots(h)->getBackground(object(h), &element);
  if (e != nullptr) {
    IUnknown_release(element);
    return wrap(h, e);
  }
  // A control without a background is no error: the call succeeds and *out stays null.
  if (element == nullptr) return nullptr;
  UE2Background *b = UE2Background_fromInterface(h->application, &element->base);
  IUnknown_release(element);
  if (b == nullptr) return UE2Error_createOutOfMemory(h->clientContext);
  // With a batch open, the new handle gets a cache filled with the pending values, so it shows
  // what was recorded so far. Passing it back to setBackground then takes the copying path.
  if (UE2PropertyCache *c = h->propertyCache) {
    UE2Error *made = UE2Background_createCache(h->application, (UE2BackgroundCache **)&b->elementCache);
    if (made != nullptr) {
      // *out is not set yet, so the half-made handle is destroyed here and the caller is left with
      // null.
      UE2Background_destroy(b);
      return made;
    }
    if (c->backgroundCache != nullptr)
      UE2Background_copyCache(c->backgroundCache, (UE2BackgroundCache *)b->elementCache);
  }
  *out = b;
  return nullptr;
}

UE2Error *UE2Control_setBorder(UE2Control *h, UE2Border *border) {
  if (!valid(h)) return invalid(h);
  Locked lock(h);
  if (UE2PropertyCache *c = h->propertyCache) {
    if (border == nullptr || c->borderCache == nullptr) return nullptr;
    if (border->elementCache != nullptr) {
      UE2Border_copyCache((UE2BorderCache *)border->elementCache, c->borderCache);
      return nullptr;
    }
    // As for backgrounds: a border without a cache applies at once and
    // drops the border values pending in the batch.
    UE2Error *e = wrap(h, slots(h)->setBorder(object(h), (IBorderClass *)UE2Border_getInterface(border)));
    // The border cache has one set of flags to clear, with no nested image part.
    if (e == nullptr) c->borderCache->dirtyFlags = 0;
    return e;
  }
  return wrap(h, slots(h)->setBorder(object(h), (IBorderClass *)UE2Border_getInterface(border)));
}

UE2Error *UE2Control_getBorder(UE2Control *h, UE2Border **out) {
  if (out != nullptr) *out = nullptr;
  if (!valid(h)) return invalid(h);
  if (out == nullptr) return bad(h);
  Locked lock(h);
  IBorderClass *element = nullptr;
  IErrorClass *e = slots(h)->getBorder(object(h), &element);
  if (e != nullptr) {
    IUnknown_release(element);
    return wrap(h, e);
  }
  if (element == nullptr) return nullptr;
  UE2Border *b = UE2Border_fromInterface(h->application, &element->base);
  IUnknown_release(element);
  if (b == nullptr) return UE2Error_createOutOfMemory(h->clientContext);
  // As in getBackground, the handle is filled from the batch, so a later setBorder with it copies
  // its values back there.
  if (UE2PropertyCache *c = h->propertyCache) {
    UE2Error *made = UE2Border_createCache(h->application, (UE2BorderCache **)&b->elementCache);
    if (made != nullptr) {
      UE2Border_destroy(b);
      return made;
    }
    if (c->borderCache != nullptr) UE2Border_copyCache(c->borderCache, (UE2BorderCache *)b->elementCache);
  }
  *out = b;
  return nullptr;
}

UE2Error *UE2Control_setMesh(UE2Control *h, UE2Mesh *mesh) {
  if (!valid(h)) return invalid(h);
  Locked lock(h);
  // Meshes bypass the cache: the slot is called at once even in an open batch.
  return wrap(h, slots(h)->setMesh(object(h), (IMeshClass *)UE2Mesh_getInterface(mesh)));
}

UE2Error *UE2Control_getMesh(UE2Control *h, UE2Mesh **out) {
  if (out != nullptr) *out = nullptr;
  if (!valid(h)) return invalid(h);
  if (out == nullptr) return bad(h);
  Locked lock(h);
  IMeshClass *element = slots(h)->getMesh(object(h));
  // This slot returns the element itself and no error object, so null is the one sign of failure.
  // It becomes a bad argument, where a missing background or border is a success with a null out.
  if (element == nullptr) return bad(h);
  UE2Mesh *m = UE2Mesh_fromInterface(h->application, &element->base);
  IUnknown_release(element);
  if (m == nullptr) return UE2Error_createOutOfMemory(h->clientContext);
  *out = m;
  return nullptr;
}
