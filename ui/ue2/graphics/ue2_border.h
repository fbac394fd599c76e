// UE2 borders: the application's handle to a border element (thickness,
// colour and alpha) that it sets on controls or reads back from them. With
// an element cache the three values are recorded there; a control's
// property cache takes the recorded values when the border is set on it.
#pragma once

#include <stdint.h>

#include "ui/ue2/base/ue2_element.h"

enum {
  UE2Border_InterfaceID = 0x1070002,
  UE2Border_ColourDirty = 0x1,
  UE2Border_AlphaDirty = 0x2,
  UE2Border_ThicknessDirty = 0x4
};

typedef struct UE2ElementHandle UE2Border;

// Through the element factory, with the system UI model's "border"
// properties of styleName.
UE2Error *UE2Border_create(struct UE2Application *application, const char *styleName, UE2Border **out);
UE2Border *UE2Border_fromInterface(struct UE2Application *application, IUnknownBaseClass *object);
void UE2Border_destroy(UE2Border *border);
IUnknownBaseClass *UE2Border_getInterface(UE2Border *border);
UE2Error *UE2Border_createCache(struct UE2Application *application, UE2BorderCache **slot);
void UE2Border_copyCache(const UE2BorderCache *source, UE2BorderCache *destination);
void UE2Border_destroyCache(UE2BorderCache *cache);

UE2Error *UE2Border_setThickness(UE2Border *border, int32_t thickness);
UE2Error *UE2Border_getThickness(UE2Border *border, int32_t *out);
UE2Error *UE2Border_setColour(UE2Border *border, uint32_t colour);
UE2Error *UE2Border_getColour(UE2Border *border, uint32_t *out);
// The low 8 bits.
UE2Error *UE2Border_setAlpha(UE2Border *border, int32_t alpha);
// *out is 127 until a value is known.
UE2Error *UE2Border_getAlpha(UE2Border *border, uint8_t *out);
