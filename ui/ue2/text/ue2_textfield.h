// UE2 text fields: the application's handle to a text field, a control
// that shows UTF-8 text on one or more lines with a caret and lets the user
// edit it inline or through a modal text request. Text, caret and lines,
// margins, multi-line and wrapping, the edit, password, tap-caret and
// auto-scroll modes, the font and text parameters, the property cache and
// the editing handlers are here; the members every control type shares
// (and the handle's create, destroy and wrapping calls) are generated into
// ue2_members.h.
//
// Caret positions and character indexes count characters (one UTF-8
// sequence, or CR LF, is one character); lines count from 0. Edit modes:
// 0 none, 1 inline (kept as 2 when the engine does not enable inline text
// entry), 2 a modal text request.
#pragma once

#include <stdint.h>

#include "ui/ue2/text/ue2_font.h"
#include "ui/ue2/base/ue2_members.h"
#include "ui/ue2/text/ue2_text.h"
#include "ui/ue2/text/ue2_text_caches.h"
#include "ui/ue2/base/ue2_typed.h"

// Opens the handle's property cache (nothing when one is open); the
// out-of-memory error leaves none open.
UE2Error *UE2TextField_beginPropertyCache(UE2TextField *handle);
// Applies the batch in one locked pass (background and border, font, text
// parameters, then text, multi-line, wrapping, caret, first line and edit
// mode) and closes the cache; a failing background, border, font or
// text-parameter step leaves it open with everything still pending.
UE2Error *UE2TextField_endPropertyCache(UE2TextField *handle);
// Discards an open cache unapplied.
void UE2TextField_destroyCache(UE2TextField *handle);

// The cached setters below record their value while a cache is open and
// their getters answer the pending value; the others always reach the
// control. Getters clear their out-values first (the edit mode's to 1).
// Null text changes nothing. Cached.
UE2Error *UE2TextField_setText(UE2TextField *handle, const char *text);
// A new copy ("" for none) the caller frees with UE2Mem_free.
UE2Error *UE2TextField_getText(UE2TextField *handle, char **out);
// The application's resource string, set at once even in a batch.
UE2Error *UE2TextField_setTextFromResourceId(UE2TextField *handle, int32_t id);
// Inserts at the caret, which moves past the insertion. Never cached.
UE2Error *UE2TextField_insertText(UE2TextField *handle, const char *text);
UE2Error *UE2TextField_setCursorPosition(UE2TextField *handle, int32_t position);
UE2Error *UE2TextField_getCursorPosition(UE2TextField *handle, int32_t *out);
UE2Error *UE2TextField_getIndexFromHitPoint(UE2TextField *handle, int32_t x, int32_t y, int32_t *out);
UE2Error *UE2TextField_setLineNumber(UE2TextField *handle, int32_t line);
UE2Error *UE2TextField_getLineNumber(UE2TextField *handle, int32_t *out);
UE2Error *UE2TextField_getLineCount(UE2TextField *handle, int32_t *out);
UE2Error *UE2TextField_setMargins(UE2TextField *handle, int32_t left, int32_t right, int32_t bottom, int32_t top);
UE2Error *UE2TextField_getMargins(UE2TextField *handle, int32_t *left, int32_t *right, int32_t *bottom,
                                  int32_t *top);
// The height all lines and the top and bottom margins need.
UE2Error *UE2TextField_getUnboundedControlHeight(UE2TextField *handle, int32_t *out);
UE2Error *UE2TextField_setMultiline(UE2TextField *handle, int32_t on);
UE2Error *UE2TextField_getMultiline(UE2TextField *handle, int32_t *out);
UE2Error *UE2TextField_setWrapping(UE2TextField *handle, int32_t on);
UE2Error *UE2TextField_getWrapping(UE2TextField *handle, int32_t *out);
UE2Error *UE2TextField_setEditMode(UE2TextField *handle, int32_t mode);
UE2Error *UE2TextField_getEditMode(UE2TextField *handle, int32_t *out);
// The three mode setters answer null once the handle is valid.
UE2Error *UE2TextField_setPasswordMode(UE2TextField *handle, int32_t on);
UE2Error *UE2TextField_getPasswordMode(UE2TextField *handle, int32_t *out);
UE2Error *UE2TextField_setTapCaretMode(UE2TextField *handle, int32_t on);
UE2Error *UE2TextField_getTapCaretMode(UE2TextField *handle, int32_t *out);
UE2Error *UE2TextField_setAutoScrollMode(UE2TextField *handle, int32_t on);
UE2Error *UE2TextField_getAutoScrollMode(UE2TextField *handle, int32_t *out);

// Fonts and text parameters, as element handles or tag lists. In a batch
// the values pending in the element handle replace those pending for the
// field (a handle with none is given an empty element cache, so it drops
// them), null changes nothing, and a getter's new element shows the values
// pending for the field.
UE2Error *UE2TextField_setFont(UE2TextField *handle, UE2Font *font);
// A new element the caller destroys; 0x10000003 when the field has no font.
UE2Error *UE2TextField_getFont(UE2TextField *handle, UE2Font **out);
UE2Error *UE2TextField_setTextParams(UE2TextField *handle, UE2TextParams *params);
UE2Error *UE2TextField_getTextParams(UE2TextField *handle, UE2TextParams **out);
// (tag, value) lists ended by 0: text 1 colour, 2 alpha, 3 alignment,
// 4 truncation; font 1 name (const char *), 2 size, 3 style, 4 weight,
// 5 mode. An unknown tag gives 0x10000003.
UE2Error *UE2TextField_setTextProperties(UE2TextField *handle, ...);
UE2Error *UE2TextField_setFontProperties(UE2TextField *handle, ...);

// Without a cache as UE2Control_setMesh; with one open it succeeds and
// changes nothing, then or at the flush.
UE2Error *UE2TextField_setMesh(UE2TextField *handle, UE2Mesh *mesh);

// The numbered-property work of setProperty and getProperty.
UE2Error *UE2TextField_setPropertyInternal(UE2TextField *handle, uint32_t number, int32_t value);
UE2Error *UE2TextField_getPropertyInternal(UE2TextField *handle, uint32_t number, int32_t *out);
