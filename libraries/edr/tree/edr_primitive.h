// The primitive constructors: each makes one new object of one kind, fills
// its payload outside the document lock, then inserts it at position
// relative to ref (edr.h) under the write lock. out (may be null) receives a
// claimed handle of the new object. On any failure the new object is freed
// and nothing stays linked; content handed over (tables) never leaks.
// The caller must not hold the document lock.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct Wasp_Path;

#include "libraries/edr/edr.h"

struct Edr_Style_Property;
struct CompactTable;

// An empty group of groupType (a string id).
int Edr_Primitive_group(Edr *doc, Edr_Obj ref, int position, int32_t groupType, Edr_Obj *out);
// A text object holding count units of chars, normalised: NUL becomes
// U+FFFD, CR and CR LF become LF.
int Edr_Primitive_text(Edr *doc, Edr_Obj ref, int position, Edr_Obj *out, const uint16_t *chars, int count);
// As Edr_Primitive_text, but a text whose normalised characters are all
// below 0x100 is held narrow, one byte a character (edr_object.h): for the
// body text of long documents. A text short enough that its 16-bit form
// takes a heap block no larger is held 16-bit.
int Edr_Primitive_narrowText(Edr *doc, Edr_Obj ref, int position, Edr_Obj *out, const uint16_t *chars,
                             int count);
// A style object holding a copy of property.
int Edr_Primitive_style(Edr *doc, Edr_Obj ref, int position, Edr_Obj *out,
                        const struct Edr_Style_Property *property);
// A path object holding a packed copy of path, which the constructor takes
// over and destroys whatever the outcome. A path whose resolution is not
// 0x10000 gives Error_Edr_BadResolution; a path without elements makes
// nothing and returns 0 (out is left as it was).
int Edr_Primitive_path(Edr *doc, Edr_Obj ref, int position, Edr_Obj *out, struct Wasp_Path *path);
int Edr_Primitive_compactText(Edr *doc, Edr_Obj ref, int position, Edr_Obj *out, const void *bytes, int count);
// A compact path with its own copy of count words.
int Edr_Primitive_compactPath(Edr *doc, Edr_Obj ref, int position, Edr_Obj *out, const int32_t *words,
                              int count);
// A compact path sharing the words of existing (a compact-path object).
int Edr_Primitive_compactPathReuse(Edr *doc, Edr_Obj ref, int position, Edr_Obj *out, Edr_Obj existing);
// A compact table object owning table (taken over, also on failure).
int Edr_Primitive_compactTable(Edr *doc, Edr_Obj ref, int position, Edr_Obj *out, struct CompactTable *table);

// 0 when obj's words equal count words, 1 otherwise.
int Edr_Primitive_compactPathMatches(const int32_t *words, int count, Edr_Obj obj);
// Adds delta to the share count of obj's block under the write lock (taken
// without interruption for a negative delta); 0 or the lock's error.
int Edr_compactPath_refChange(Edr *doc, Edr_Obj obj, int delta);
