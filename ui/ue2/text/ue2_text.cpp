/*
 * Implements the text-parameters handle on top of the generic element functions, which do the
 * creating, wrapping and destroying. Each property accessor supplies two routes to a shared
 * template: one lambda that works on the pending record, and one that calls the element's method
 * table. A dirty bit per property tells which pending values have been set. Controls use the cache
 * functions here as well, to move pending values between an element handle and their own property
 * cache.
 */
#include "ui/ue2/text/ue2_text.h"

#include "libraries/platform/memory/pal_mem.h"
#include "ui/interfaces/elements.h"
#include "ui/ue2/base/ue2_element_calls.h"

namespace {

typedef UE2TextParamsCache Cache;

ITextParamsClass *element(UE2TextParams *t) { return (ITextParamsClass *)t->elementInterface; }
const ITextParams_Methods *slots(UE2TextParams *t) {
  return (const ITextParams_Methods *)t->elementInterface->methodTable;
}
// Handed to the set and get templates so that they can reach the dirty word without knowing this
// record's layout.
uint32_t *dirty(Cache *c) { return &c->dirtyFlags; }

} // namespace

UE2Error *UE2TextParams_create(UE2Application *application, const char *styleName, UE2TextParams **out) {
  // The cast drops const only to fit the factory's untyped argument.
  return UE2Element_create(application, UE2TextParams_InterfaceID, (void *)styleName, out);
}

UE2TextParams *UE2TextParams_fromInterface(UE2Application *application, IUnknownBaseClass *object) {
  return UE2Element_fromInterface(application, object);
}

void UE2TextParams_destroy(UE2TextParams *params) {
  // The generic destroy sees the cache as an untyped pointer, so the lambda gives it the matching
  // destroy function.
  UE2Element_destroy(params, [](void *c) { UE2TextParams_destroyCache((Cache *)c); });
}

IUnknownBaseClass *UE2TextParams_getInterface(UE2TextParams *params) {
  return params != nullptr ? params->elementInterface : nullptr;
}

UE2Error *UE2TextParams_createCache(UE2Application *application, Cache **slot) {
  return UE2Element_createCache(application, sizeof(Cache), (void **)slot);
}

// The dirty word is overwritten, not merged. If the destination holds a pending colour (0x1) and
// the source only an alpha (0x2), the destination ends with 0x2 and the earlier colour is no
// longer pending. A null on either side changes nothing.
void UE2TextParams_copyCache(const Cache *source, Cache *destination) {
  if (source == nullptr || destination == nullptr) return;
  destination->colour = source->colour;
  destination->alpha = source->alpha;
  destination->alignment = source->alignment;
  destination->truncation = source->truncation;
  destination->dirtyFlags = source->dirtyFlags;
}

// Frees the record alone, as its values are plain numbers that own nothing.
void UE2TextParams_destroyCache(Cache *cache) { Pal_Mem_free(cache); }

UE2Error *UE2TextParams_setColour(UE2TextParams *t, uint32_t colour) {
  // The dirty bit must belong to the same property as both lambdas. With a wrong bit, a later
  // apply would skip the new value and send another property's instead.
  return ue2element::set<Cache>(t, dirty, UE2TextParams_ColourDirty, [=](Cache *c) { c->colour = colour; },
                                [=] { return slots(t)->setColour(element(t), colour); });
}

UE2Error *UE2TextParams_getColour(UE2TextParams *t, uint32_t *out) {
  // The preset comes before the template call, so a null out has to be tested here as well.
  if (out != nullptr) *out = 0xFF;
  return ue2element::get<Cache>(t, out, dirty, UE2TextParams_ColourDirty, [](Cache *c) { return c->colour; },
                                [=] { return slots(t)->getColour(element(t)); });
}

UE2Error *UE2TextParams_setAlpha(UE2TextParams *t, uint8_t alpha) {
  // No range check is needed for alpha: uint8_t already limits it to 0..255.
  return ue2element::set<Cache>(t, dirty, UE2TextParams_AlphaDirty, [=](Cache *c) { c->alpha = alpha; },
                                [=] { return slots(t)->setAlpha(element(t), alpha); });
}

UE2Error *UE2TextParams_getAlpha(UE2TextParams *t, uint8_t *out) {
  if (out != nullptr) *out = 255;
  return ue2element::get<Cache>(t, out, dirty, UE2TextParams_AlphaDirty, [](Cache *c) { return c->alpha; },
                                [=] { return slots(t)->getAlpha(element(t)); });
}

UE2Error *UE2TextParams_setAlignment(UE2TextParams *t, int32_t alignment) {
  // The pending route stores the number unchecked, so an alignment of 13 is accepted here and is
  // refused only when it reaches the element.
  return ue2element::set<Cache>(t, dirty, UE2TextParams_AlignmentDirty, [=](Cache *c) { c->alignment = alignment; },
                                [=] { return slots(t)->setAlignment(element(t), alignment); });
}

UE2Error *UE2TextParams_getAlignment(UE2TextParams *t, int32_t *out) {
  if (out != nullptr) *out = 5;
  return ue2element::get<Cache>(t, out, dirty, UE2TextParams_AlignmentDirty, [](Cache *c) { return c->alignment; },
                                [=] { return slots(t)->getAlignment(element(t)); });
}

UE2Error *UE2TextParams_setTruncation(UE2TextParams *t, int32_t truncation) {
  return ue2element::set<Cache>(t, dirty, UE2TextParams_TruncationDirty,
                                [=](Cache *c) { c->truncation = truncation; },
                                [=] { return slots(t)->setTruncation(element(t), truncation); });
}

UE2Error *UE2TextParams_getTruncation(UE2TextParams *t, int32_t *out) {
  if (out != nullptr) *out = 1;
  // Reads the same bit that setTruncation sets, so an open cache without a pending truncation is
  // told apart from one that holds a value.
  return ue2element::get<Cache>(t, out, dirty, UE2TextParams_TruncationDirty,
                                [](Cache *c) { return c->truncation; },
                                [=] { return slots(t)->getTruncation(element(t)); });
}
