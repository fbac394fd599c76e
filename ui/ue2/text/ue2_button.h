// UE2 buttons: the application's handle to a button control, with its
// text, font and text parameters, auto-size, ascender height and property
// cache (the shared members and handlers are in ue2_members.h).
#pragma once

#include <stdint.h>

#include "ui/ue2/text/ue2_font.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/text/ue2_text.h"
#include "ui/ue2/text/ue2_text_caches.h"
#include "ui/ue2/base/ue2_typed.h"

// Opens the handle's property cache (nothing when one is open); the
// out-of-memory error leaves none open.
UE2Error *UE2Button_beginPropertyCache(UE2Button *handle);
// Applies the batch in one locked pass and closes the cache; a failing
// background, border, font or text-parameter step leaves it open.
UE2Error *UE2Button_endPropertyCache(UE2Button *handle);
// Discards an open cache unapplied.
void UE2Button_destroyCache(UE2Button *handle);

// Null text is the empty text. In a batch the text is copied into the cache.
UE2Error *UE2Button_setText(UE2Button *handle, const char *text);
// A new copy the caller frees with Pal_Mem_free.
UE2Error *UE2Button_getText(UE2Button *handle, char **out);
// The application's resource string, set at once even in a batch.
UE2Error *UE2Button_setTextFromResourceId(UE2Button *handle, int32_t id);
// In a batch an element with pending values lends them to the batch, one
// without applies at once, and null changes nothing.
UE2Error *UE2Button_setTextParams(UE2Button *handle, UE2TextParams *params);
// A new element the caller destroys; in a batch it shows the pending values.
UE2Error *UE2Button_getTextParams(UE2Button *handle, UE2TextParams **out);
UE2Error *UE2Button_setFont(UE2Button *handle, UE2Font *font);
UE2Error *UE2Button_getFont(UE2Button *handle, UE2Font **out);
// (tag, value) lists ended by 0: text 1 colour, 2 alpha, 3 alignment,
// 4 truncation; font 1 name (const char *), 2 size, 3 style, 4 weight,
// 5 mode. An unknown tag gives 0x10000003.
UE2Error *UE2Button_setTextProperties(UE2Button *handle, ...);
UE2Error *UE2Button_setFontProperties(UE2Button *handle, ...);

UE2Error *UE2Button_setAutoSize(UE2Button *handle, int32_t on);
UE2Error *UE2Button_getAutoSize(UE2Button *handle, int32_t *out);
// Never cached; *out is cleared first.
UE2Error *UE2Button_getAscenderHeight(UE2Button *handle, int32_t *out);
