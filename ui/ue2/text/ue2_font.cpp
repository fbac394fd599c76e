/*
 * Lets the application read and change a font element through a handle, either at once or by way
 * of a cache of pending values. When the handle has a cache, the name setter records there and
 * marks its bit in fontDirtyFlags; otherwise it calls the element's method table. The name getter
 * prefers a value whose bit is set and asks the element for the rest. The numeric properties give
 * ue2element::set and ue2element::get one step for the cache and one for the element, while the
 * name, as owned heap text, is locked, copied and freed by hand.
 */
#include "ui/ue2/text/ue2_font.h"

#include "libraries/platform/memory/pal_mem.h"
#include "ui/interfaces/elements.h"
#include "ui/ue2/base/ue2_element_calls.h"

namespace {

typedef UE2FontCache Cache;

// Reads through the handle without a null test, so it is used after UE2Element_valid or inside the
// steps handed to the helpers.
IPFontClass *element(UE2Font *f) { return (IPFontClass *)f->elementInterface; }
const IPFont_Methods *slots(UE2Font *f) { return (const IPFont_Methods *)f->elementInterface->methodTable; }
// Passed as a function, so that the shared helpers can find the dirty word in this cache type.
uint32_t *dirty(Cache *c) { return &c->fontDirtyFlags; }

} // namespace

UE2Error *UE2Font_create(UE2Application *application, const char *styleName, UE2Font **out) {
  return UE2Element_create(application, UE2Font_InterfaceID, (void *)styleName, out);
}

UE2Font *UE2Font_fromInterface(UE2Application *application, IUnknownBaseClass *object) {
  return UE2Element_fromInterface(application, object);
}

void UE2Font_destroy(UE2Font *font) {
  // The cache owns its name, so it needs this destroyer; freeing the block alone would leak the
  // text.
  UE2Element_destroy(font, [](void *c) { UE2Font_destroyCache((Cache *)c); });
}

IUnknownBaseClass *UE2Font_getInterface(UE2Font *font) { return font != nullptr ? font->elementInterface : nullptr; }

UE2Error *UE2Font_createCache(UE2Application *application, Cache **slot) {
  return UE2Element_createCache(application, sizeof(Cache), (void **)slot);
}

void UE2Font_copyCache(const Cache *source, Cache *destination) {
  // Copying a cache onto itself must stop here: the name would be freed below and then read as the
  // source.
  if (source == nullptr || destination == nullptr || source == destination) return;
  destination->fontSize = source->fontSize;
  Pal_Mem_free(destination->fontName);
  destination->fontName = UE2Element_copyText(source->fontName, nullptr);
  destination->fontStyle = source->fontStyle;
  destination->fontWeight = source->fontWeight;
  destination->fontMode = source->fontMode;
  // The word is replaced, not merged: a destination with 0x1 (size) that receives 0x2 (name) ends
  // at 0x2, and its own size is no longer pending. If the source has 0x3 and the name copy fails,
  // 0x1 remains.
  destination->fontDirtyFlags = source->fontDirtyFlags;
  // A name that could not be copied is not pending.
  if (source->fontName != nullptr && destination->fontName == nullptr)
    destination->fontDirtyFlags &= ~(uint32_t)UE2Font_NameDirty;
}

void UE2Font_destroyCache(Cache *cache) {
  if (cache == nullptr) return;
  // The name goes first, since its pointer is stored in the block freed next.
  Pal_Mem_free(cache->fontName);
  Pal_Mem_free(cache);
}

UE2Error *UE2Font_setName(UE2Font *f, const char *name) {
  if (!UE2Element_valid(f)) return UE2Element_invalid(f);
  if (name == nullptr) return UE2Error_createErrorNum(f->clientContext, UE2Error_BadArgument);
  // Held from the test of elementCache to the return, so the cache or the element is used under
  // the same lock that chose it.
  ue2element::Locked lock(f);
  if (Cache *c = (Cache *)f->elementCache) {
    int failed = 0;
    // Copying before the free also keeps the call correct when name points at the cached text
    // itself.
    char *copy = UE2Element_copyText(name, &failed);
    if (failed) return UE2Error_createOutOfMemory(f->clientContext);
    Pal_Mem_free(c->fontName);
    c->fontName = copy;
    c->fontDirtyFlags |= UE2Font_NameDirty;
    return nullptr;
  }
  return UE2Error_fromInterface(f->clientContext, slots(f)->setName(element(f), name));
}

UE2Error *UE2Font_getName(UE2Font *f, char **out) {
  // Cleared before the handle is checked, so a failed call leaves no stale pointer for the caller
  // to free.
  if (out != nullptr) *out = nullptr;
  if (!UE2Element_valid(f)) return UE2Element_invalid(f);
  if (out == nullptr) return UE2Error_createErrorNum(f->clientContext, UE2Error_BadArgument);
  char *copy;
  {
    ue2element::Locked lock(f);
    Cache *c = (Cache *)f->elementCache;
    // A cache alone is not enough: without the name bit its text is not pending and the element
    // answers. Either way the result is a separate copy.
    copy = c != nullptr && (c->fontDirtyFlags & UE2Font_NameDirty) ? UE2Element_copyText(c->fontName, nullptr)
                                                                   : slots(f)->getName(element(f));
  }
  if (copy == nullptr) return UE2Error_createOutOfMemory(f->clientContext);
  *out = copy;
  return nullptr;
}

UE2Error *UE2Font_setSize(UE2Font *f, int32_t size) {
  // The cache keeps 16 bits, so 65546 (0x1000A) is stored as 10; the element's slot is given the
  // full value.
  return ue2element::set<Cache>(f, dirty, UE2Font_SizeDirty, [=](Cache *c) { c->fontSize = (uint16_t)size; },
                                [=] { return slots(f)->setSize(element(f), size); });
}

UE2Error *UE2Font_getSize(UE2Font *f, uint16_t *out) {
  // Written before the helper checks the handle, so a caller that ignores an error still reads a
  // usable size.
  if (out != nullptr) *out = 10;
  return ue2element::get<Cache>(f, out, dirty, UE2Font_SizeDirty, [](Cache *c) { return c->fontSize; },
                                [=] { return slots(f)->getSize(element(f)); });
}

UE2Error *UE2Font_setStyle(UE2Font *f, int32_t style) {
  return ue2element::set<Cache>(f, dirty, UE2Font_StyleDirty, [=](Cache *c) { c->fontStyle = style; },
                                [=] { return slots(f)->setStyle(element(f), style); });
}

UE2Error *UE2Font_getStyle(UE2Font *f, int32_t *out) {
  if (out != nullptr) *out = 0;
  return ue2element::get<Cache>(f, out, dirty, UE2Font_StyleDirty, [](Cache *c) { return c->fontStyle; },
                                [=] { return slots(f)->getStyle(element(f)); });
}

UE2Error *UE2Font_setWeight(UE2Font *f, int32_t weight) {
  return ue2element::set<Cache>(f, dirty, UE2Font_WeightDirty, [=](Cache *c) { c->fontWeight = weight; },
                                [=] { return slots(f)->setWeight(element(f), weight); });
}

UE2Error *UE2Font_getWeight(UE2Font *f, int32_t *out) {
  if (out != nullptr) *out = 3;
  return ue2element::get<Cache>(f, out, dirty, UE2Font_WeightDirty, [](Cache *c) { return c->fontWeight; },
                                [=] { return slots(f)->getWeight(element(f)); });
}

UE2Error *UE2Font_setMode(UE2Font *f, int32_t mode) {
  // The mode bits are recorded as given; no range or combination is checked here.
  return ue2element::set<Cache>(f, dirty, UE2Font_ModeDirty, [=](Cache *c) { c->fontMode = mode; },
                                [=] { return slots(f)->setMode(element(f), mode); });
}

UE2Error *UE2Font_getMode(UE2Font *f, int32_t *out) {
  if (out != nullptr) *out = 0;
  return ue2element::get<Cache>(f, out, dirty, UE2Font_ModeDirty, [](Cache *c) { return c->fontMode; },
                                [=] { return slots(f)->getMode(element(f)); });
}
