// UE2 text parameters: the application's handle to a text-parameters
// element, the colour, alpha, alignment and truncation with which a
// button, label, check box or radio button draws its text. A value object
// like every element handle: read from a control, changed, set back.
//
// Alignment 1..12 in keypad order (7, 8, 9 top; 4, 5, 6 middle; 1, 2, 3
// bottom; 10, 11, 12 without vertical fitting); truncation 1 none, 2 the
// middle, 3 the end. The element refuses values outside those ranges; a
// pending value held in an element cache is checked only when a control
// applies it.
#pragma once

#include <stdint.h>

#include "ui/ue2/base/ue2_element.h"

enum {
  UE2TextParams_InterfaceID = 0x1070005,
  UE2TextParams_ColourDirty = 0x1,
  UE2TextParams_AlphaDirty = 0x2,
  UE2TextParams_AlignmentDirty = 0x4,
  UE2TextParams_TruncationDirty = 0x8
};

typedef struct UE2ElementHandle UE2TextParams;

// Through the element factory, with the system UI model's "text"
// definitions and those of styleName. *out is cleared first.
UE2Error *UE2TextParams_create(struct UE2Application *application, const char *styleName, UE2TextParams **out);
UE2TextParams *UE2TextParams_fromInterface(struct UE2Application *application, IUnknownBaseClass *object);
void UE2TextParams_destroy(UE2TextParams *params);
// No lock, no reference added; null for null.
IUnknownBaseClass *UE2TextParams_getInterface(UE2TextParams *params);
UE2Error *UE2TextParams_createCache(struct UE2Application *application, UE2TextParamsCache **slot);
// Replaces all four pending values and the dirty word.
void UE2TextParams_copyCache(const UE2TextParamsCache *source, UE2TextParamsCache *destination);
void UE2TextParams_destroyCache(UE2TextParamsCache *cache);

// Getters write their preset first: colour 0xFF, alpha 255, alignment 5,
// truncation 1.
UE2Error *UE2TextParams_setColour(UE2TextParams *params, uint32_t colour);
UE2Error *UE2TextParams_getColour(UE2TextParams *params, uint32_t *out);
UE2Error *UE2TextParams_setAlpha(UE2TextParams *params, uint8_t alpha);
UE2Error *UE2TextParams_getAlpha(UE2TextParams *params, uint8_t *out);
UE2Error *UE2TextParams_setAlignment(UE2TextParams *params, int32_t alignment);
UE2Error *UE2TextParams_getAlignment(UE2TextParams *params, int32_t *out);
UE2Error *UE2TextParams_setTruncation(UE2TextParams *params, int32_t truncation);
UE2Error *UE2TextParams_getTruncation(UE2TextParams *params, int32_t *out);
