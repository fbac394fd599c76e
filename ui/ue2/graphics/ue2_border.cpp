#include "ui/ue2/graphics/ue2_border.h"

#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/comp_lock.h"
#include "ui/component/ue2_error.h"
#include "ui/interfaces/elements.h"

namespace {

IBorderClass *element(UE2Border *b) { return (IBorderClass *)b->elementInterface; }
const IBorder_Methods *slots(UE2Border *b) { return (const IBorder_Methods *)b->elementInterface->methodTable; }
UE2BorderCache *cacheOf(UE2Border *b) { return (UE2BorderCache *)b->elementCache; }

struct Locked {
  Kelda_Context *ctx;
  explicit Locked(UE2Border *b) : ctx(UE2Element_engine(b)) { Comp_lock(ctx); }
  ~Locked() { Comp_unlock(ctx); }
};

// The getters' shared steps: handle check, out check, then the pending
// value with its bit or the element's answer.
template <typename T, typename Read, typename Ask>
UE2Error *get(UE2Border *b, T *out, uint32_t bit, Read pending, Ask ask) {
  if (!UE2Element_valid(b)) return UE2Element_invalid(b);
  if (out == nullptr) return UE2Error_createErrorNum(b->clientContext, UE2Error_BadArgument);
  Locked lock(b);
  UE2BorderCache *c = cacheOf(b);
  *out = c != nullptr && (c->dirtyFlags & bit) ? (T)pending(c) : (T)ask();
  return nullptr;
}

} // namespace

UE2Error *UE2Border_create(UE2Application *application, const char *styleName, UE2Border **out) {
  return UE2Element_create(application, UE2Border_InterfaceID, (void *)styleName, out);
}

UE2Border *UE2Border_fromInterface(UE2Application *application, IUnknownBaseClass *object) {
  return UE2Element_fromInterface(application, object);
}

void UE2Border_destroy(UE2Border *border) {
  UE2Element_destroy(border, [](void *c) { UE2Border_destroyCache((UE2BorderCache *)c); });
}

IUnknownBaseClass *UE2Border_getInterface(UE2Border *border) {
  return border != nullptr ? border->elementInterface : nullptr;
}

UE2Error *UE2Border_createCache(UE2Application *application, UE2BorderCache **slot) {
  return UE2Element_createCache(application, sizeof(UE2BorderCache), (void **)slot);
}

void UE2Border_copyCache(const UE2BorderCache *source, UE2BorderCache *destination) {
  if (source == nullptr || destination == nullptr) return;
  destination->alpha = source->alpha;
  destination->colour = source->colour;
  destination->thickness = source->thickness;
  destination->dirtyFlags = source->dirtyFlags;
}

void UE2Border_destroyCache(UE2BorderCache *cache) { Pal_Mem_free(cache); }

UE2Error *UE2Border_setThickness(UE2Border *b, int32_t thickness) {
  if (!UE2Element_valid(b)) return UE2Element_invalid(b);
  Locked lock(b);
  if (UE2BorderCache *c = cacheOf(b)) {
    c->thickness = thickness;
    c->dirtyFlags |= UE2Border_ThicknessDirty;
    return nullptr;
  }
  return UE2Error_fromInterface(b->clientContext, slots(b)->setThickness(element(b), thickness));
}

UE2Error *UE2Border_getThickness(UE2Border *b, int32_t *out) {
  if (out != nullptr) *out = 0;
  return get(b, out, UE2Border_ThicknessDirty, [](UE2BorderCache *c) { return c->thickness; },
             [b] { return slots(b)->getThickness(element(b)); });
}

UE2Error *UE2Border_setColour(UE2Border *b, uint32_t colour) {
  if (!UE2Element_valid(b)) return UE2Element_invalid(b);
  Locked lock(b);
  if (UE2BorderCache *c = cacheOf(b)) {
    c->colour = colour;
    c->dirtyFlags |= UE2Border_ColourDirty;
    return nullptr;
  }
  return UE2Error_fromInterface(b->clientContext, slots(b)->setColour(element(b), colour));
}

UE2Error *UE2Border_getColour(UE2Border *b, uint32_t *out) {
  if (out != nullptr) *out = 0;
  return get(b, out, UE2Border_ColourDirty, [](UE2BorderCache *c) { return c->colour; },
             [b] { return slots(b)->getColour(element(b)); });
}

UE2Error *UE2Border_setAlpha(UE2Border *b, int32_t alpha) {
  if (!UE2Element_valid(b)) return UE2Element_invalid(b);
  Locked lock(b);
  if (UE2BorderCache *c = cacheOf(b)) {
    c->alpha = (uint8_t)alpha;
    c->dirtyFlags |= UE2Border_AlphaDirty;
    return nullptr;
  }
  return UE2Error_fromInterface(b->clientContext, slots(b)->setAlpha(element(b), alpha));
}

UE2Error *UE2Border_getAlpha(UE2Border *b, uint8_t *out) {
  if (out != nullptr) *out = 127;
  return get(b, out, UE2Border_AlphaDirty, [](UE2BorderCache *c) { return c->alpha; },
             [b] { return slots(b)->getAlpha(element(b)); });
}
