// UE2 radio buttons: the application's handle to a radio button, the check
// box's twin with two states (1 checked, 2 unchecked); tapping an unchecked
// one checks it and unchecks its checked siblings. setState changes only
// this control (the shared members and handlers are in ue2_members.h).
#pragma once

#include <stdint.h>

#include "ui/ue2/text/ue2_font.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/text/ue2_text.h"
#include "ui/ue2/text/ue2_text_caches.h"
#include "ui/ue2/base/ue2_typed.h"

// Opens the handle's property cache (nothing when one is open); the
// out-of-memory error leaves none open.
UE2Error *UE2RadioButton_beginPropertyCache(UE2RadioButton *handle);
// Applies the batch in one locked pass and closes the cache; a failing
// background, border, font or text-parameter step leaves it open.
UE2Error *UE2RadioButton_endPropertyCache(UE2RadioButton *handle);
// Discards an open cache unapplied.
void UE2RadioButton_destroyCache(UE2RadioButton *handle);

// Null text is the empty text. In a batch the text is copied into the cache.
UE2Error *UE2RadioButton_setText(UE2RadioButton *handle, const char *text);
// A new copy the caller frees with Pal_Mem_free.
UE2Error *UE2RadioButton_getText(UE2RadioButton *handle, char **out);
// In a batch an element with pending values lends them to the batch, one
// without applies at once, and null changes nothing.
UE2Error *UE2RadioButton_setTextParams(UE2RadioButton *handle, UE2TextParams *params);
// A new element the caller destroys; in a batch it shows the pending values.
UE2Error *UE2RadioButton_getTextParams(UE2RadioButton *handle, UE2TextParams **out);
UE2Error *UE2RadioButton_setFont(UE2RadioButton *handle, UE2Font *font);
UE2Error *UE2RadioButton_getFont(UE2RadioButton *handle, UE2Font **out);
// (tag, value) lists ended by 0: text 1 colour, 2 alpha, 3 alignment,
// 4 truncation; font 1 name (const char *), 2 size, 3 style, 4 weight,
// 5 mode. An unknown tag gives 0x10000003.
UE2Error *UE2RadioButton_setTextProperties(UE2RadioButton *handle, ...);
UE2Error *UE2RadioButton_setFontProperties(UE2RadioButton *handle, ...);

// The state is stored as given (a value without an image keeps the image
// shown); every change fires the check-state event.
UE2Error *UE2RadioButton_setState(UE2RadioButton *handle, int32_t state);
// *out is 2 until a value is known.
UE2Error *UE2RadioButton_getState(UE2RadioButton *handle, int32_t *out);
// Keypad placement 1..9 of the state image.
UE2Error *UE2RadioButton_setCheckAlignment(UE2RadioButton *handle, int32_t alignment);
// *out is 5 until a value is known.
UE2Error *UE2RadioButton_getCheckAlignment(UE2RadioButton *handle, int32_t *out);
// The image of one state (1..2) by path, resolved against the UI
// model; other states give 0x10000003. Never cached.
UE2Error *UE2RadioButton_setImagePath(UE2RadioButton *handle, int32_t state, const char *path);
// The resolved URL of a state's image as new UTF-8 text the caller frees
// with Pal_Mem_free, or null (success) when the state has none.
UE2Error *UE2RadioButton_getImagePath(UE2RadioButton *handle, int32_t state, char **out);
