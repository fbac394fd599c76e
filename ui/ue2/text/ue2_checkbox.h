// UE2 check boxes: the application's handle to a check box, a button that
// shows one image per check state (1 checked, 2 unchecked, 3 indeterminate)
// and toggles when tapped (3 goes to 2). Text members as the button's; the
// state and the image's alignment are cached in a batch, image paths never
// (the shared members and handlers are in ue2_members.h).
#pragma once

#include <stdint.h>

#include "ui/ue2/text/ue2_font.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/text/ue2_text.h"
#include "ui/ue2/text/ue2_text_caches.h"
#include "ui/ue2/base/ue2_typed.h"

// Opens the handle's property cache (nothing when one is open); the
// out-of-memory error leaves none open.
UE2Error *UE2CheckBox_beginPropertyCache(UE2CheckBox *handle);
// Applies the batch in one locked pass and closes the cache; a failing
// background, border, font or text-parameter step leaves it open.
UE2Error *UE2CheckBox_endPropertyCache(UE2CheckBox *handle);
// Discards an open cache unapplied.
void UE2CheckBox_destroyCache(UE2CheckBox *handle);

// Null text is the empty text. In a batch the text is copied into the cache.
UE2Error *UE2CheckBox_setText(UE2CheckBox *handle, const char *text);
// A new copy the caller frees with Pal_Mem_free.
UE2Error *UE2CheckBox_getText(UE2CheckBox *handle, char **out);
// The application's resource string, set at once even in a batch.
UE2Error *UE2CheckBox_setTextFromResourceId(UE2CheckBox *handle, int32_t id);
// In a batch an element with pending values lends them to the batch, one
// without applies at once, and null changes nothing.
UE2Error *UE2CheckBox_setTextParams(UE2CheckBox *handle, UE2TextParams *params);
// A new element the caller destroys; in a batch it shows the pending values.
UE2Error *UE2CheckBox_getTextParams(UE2CheckBox *handle, UE2TextParams **out);
UE2Error *UE2CheckBox_setFont(UE2CheckBox *handle, UE2Font *font);
UE2Error *UE2CheckBox_getFont(UE2CheckBox *handle, UE2Font **out);
// (tag, value) lists ended by 0: text 1 colour, 2 alpha, 3 alignment,
// 4 truncation; font 1 name (const char *), 2 size, 3 style, 4 weight,
// 5 mode. An unknown tag gives 0x10000003.
UE2Error *UE2CheckBox_setTextProperties(UE2CheckBox *handle, ...);
UE2Error *UE2CheckBox_setFontProperties(UE2CheckBox *handle, ...);

// The state is stored as given (a value without an image keeps the image
// shown); every change fires the check-state event.
UE2Error *UE2CheckBox_setState(UE2CheckBox *handle, int32_t state);
// *out is 3 until a value is known.
UE2Error *UE2CheckBox_getState(UE2CheckBox *handle, int32_t *out);
// Keypad placement 1..9 of the state image.
UE2Error *UE2CheckBox_setCheckAlignment(UE2CheckBox *handle, int32_t alignment);
// *out is 5 until a value is known.
UE2Error *UE2CheckBox_getCheckAlignment(UE2CheckBox *handle, int32_t *out);
// The image of one state (1..3) by path, resolved against the UI
// model; other states give 0x10000003. Never cached.
UE2Error *UE2CheckBox_setImagePath(UE2CheckBox *handle, int32_t state, const char *path);
// The resolved URL of a state's image as new UTF-8 text the caller frees
// with Pal_Mem_free, or null (success) when the state has none.
UE2Error *UE2CheckBox_getImagePath(UE2CheckBox *handle, int32_t state, char **out);
