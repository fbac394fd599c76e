// UE2 fonts: the application's handle to a font element (name, size in
// pixels, style, weight and decoration mode) that carries a font from the
// application to the text-bearing controls. A value object like every
// element handle: read from a control, changed, set back.
//
// Weight 0..8 (3 normal, 6 bold); style 0 normal, 0x100 italic, 0x200
// oblique; mode bits 0x1 underline, 0x2 overline, 0x4 strikethrough (0x8
// turns the decorate-all flag on for good). The element keeps at most 63
// bytes of a name, cut between characters, and the low 16 bits of a size.
#pragma once

#include <stdint.h>

#include "ui/ue2/base/ue2_element.h"

enum {
  UE2Font_InterfaceID = 0x1070003,
  UE2Font_SizeDirty = 0x1,
  UE2Font_NameDirty = 0x2,
  UE2Font_StyleDirty = 0x4,
  UE2Font_WeightDirty = 0x8,
  UE2Font_ModeDirty = 0x10
};

typedef struct UE2ElementHandle UE2Font;

// Through the element factory, with the system UI model's font
// definitions and those of styleName. *out is cleared first.
UE2Error *UE2Font_create(struct UE2Application *application, const char *styleName, UE2Font **out);
UE2Font *UE2Font_fromInterface(struct UE2Application *application, IUnknownBaseClass *object);
void UE2Font_destroy(UE2Font *font);
// No lock, no reference added; null for null.
IUnknownBaseClass *UE2Font_getInterface(UE2Font *font);
UE2Error *UE2Font_createCache(struct UE2Application *application, UE2FontCache **slot);
// Replaces the destination's pending values and dirty word; each cache
// owns its own copy of the name.
void UE2Font_copyCache(const UE2FontCache *source, UE2FontCache *destination);
// Frees the cache and its name.
void UE2Font_destroyCache(UE2FontCache *cache);

// A null name gives 0x10000003. With an element cache the name is copied
// before the previous copy is freed; a copy that cannot be made gives the
// out-of-memory error and keeps the previous name.
UE2Error *UE2Font_setName(UE2Font *font, const char *name);
// A new copy the caller frees with Pal_Mem_free; *out is null (and the
// result the out-of-memory error) when none could be had.
UE2Error *UE2Font_getName(UE2Font *font, char **out);
// The low 16 bits are kept.
UE2Error *UE2Font_setSize(UE2Font *font, int32_t size);
// Getters write their preset first: size 10, style 0, weight 3, mode 0.
UE2Error *UE2Font_getSize(UE2Font *font, uint16_t *out);
UE2Error *UE2Font_setStyle(UE2Font *font, int32_t style);
UE2Error *UE2Font_getStyle(UE2Font *font, int32_t *out);
UE2Error *UE2Font_setWeight(UE2Font *font, int32_t weight);
UE2Error *UE2Font_getWeight(UE2Font *font, int32_t *out);
UE2Error *UE2Font_setMode(UE2Font *font, int32_t mode);
UE2Error *UE2Font_getMode(UE2Font *font, int32_t *out);
