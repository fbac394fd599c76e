// Text objects' characters: read, replaced, edited and split. Characters
// are kept normalised (no NUL, no CR) and NUL-terminated, in the object's
// own storage or in a buffer a replacement installed. A replaced buffer is
// never freed at once (the open change set may still point at it): a spare
// text object carries it to the unattached list and the next purge frees it.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/edr/edr.h"

struct Font_Lang;

// *text = a new NUL-terminated copy; 0x605 for anything but a text object.
int Edr_Obj_getText(Edr *doc, Edr_Obj obj, uint16_t **text);
int Edr_Obj_getTextLength(Edr *doc, Edr_Obj obj, int32_t *length);
// Replaces the characters by a normalised copy of count units.
int Edr_Obj_setText(Edr *doc, Edr_Obj obj, const uint16_t *chars, int32_t count);
// Installs a normalised, NUL-terminated buffer (taken over on success; the
// caller keeps it on failure). The caller holds the write lock.
int Edr_Obj_setTextInternal(Edr *doc, Edr_Obj obj, uint16_t *buffer, int32_t length);
// Replaces removeCount units at pos (negative pos counts from the end, -1
// being the end) with count units of chars (null only with count 0).
// 0x60b for a position outside the text or a negative removeCount.
int Edr_Obj_editText(Edr *doc, Edr_Obj obj, int32_t pos, int32_t removeCount, const uint16_t *chars,
                     int32_t count);
// Splits obj at index: obj keeps [0, index), a new text object right after
// it gets the rest (*newObj, claimed, when newObj is not null). Index 0 or
// the length does nothing; beyond the length 0x60b; 8 for a non-text.
int Edr_Obj_splitText(Edr *doc, Edr_Obj obj, int32_t index, Edr_Obj *newObj);
// A replacement made outside the lock: a normalised copy of count units and
// a spare text object to carry the buffer it will replace.
int Edr_Obj_getNewText(Edr *doc, const uint16_t *chars, int32_t count, uint16_t **buffer, Edr_Obj *spare,
                       int32_t *length);
struct Font_Lang *Edr_Internal_getFontLang(Edr *doc);

// Content the document's format supplies through its agent (markup and
// plain text of a group). Without an agent or without the agent's hook they
// return 0 after their checks (0x601, 0x604); otherwise the hook's result.
// The getters clear *text first; the caller frees what comes back.
int Edr_Obj_getInnerHtml(Edr *doc, Edr_Obj group, uint16_t **text);
int Edr_Obj_getInnerText(Edr *doc, Edr_Obj group, uint16_t **text);
// mode 3 replaces obj's content, 2 appends to it; any other mode is an
// insertion position relative to obj for what the markup makes.
int Edr_Obj_insertHtml(Edr *doc, Edr_Obj obj, const uint16_t *markup, int markupLength, int mode);
// Takes text over (freed in every case) and replaces the group's content.
int Edr_Obj_setInnerText(Edr *doc, Edr_Obj group, uint16_t *text);
