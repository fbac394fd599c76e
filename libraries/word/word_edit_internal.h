// Helpers shared by the Word editing files of this directory: group types
// of word-processing documents and small tree and style readers.
#pragma once

#include <stdint.h>

#include "libraries/edr/edr.h"

namespace word_edit {

enum {
  G_Bookmark = 1, G_ColumnBreak = 3, G_Section = 4, G_LockedCanvas = 6, G_Chart = 7, G_Diagram = 8,
  G_Picture = 9, G_FieldBegin = 10, G_Hyperlink = 12, G_Object13 = 13, G_PageBreak = 14, G_Paragraph = 16,
  G_Object17 = 17, G_VmlPicture = 18, G_Body = 19, G_TableBlock = 20, G_Cell = 21, G_Row = 22, G_Table = 23,
  G_TextBox = 24, G_Run = 25
};

// The group type of obj, -1 for a non-group or null.
int32_t groupType(Edr *doc, Edr_Obj obj);
// The nearest ancestor of type (from the parent up), claimed, or null.
Edr_Obj ancestor(Edr *doc, Edr_Obj obj, int32_t type);
// obj itself when it is of type, else its ancestor; claimed.
Edr_Obj selfOrAncestor(Edr *doc, Edr_Obj obj, int32_t type);
void release(Edr *doc, Edr_Obj obj);
// A length of the group's style (the inline rule when it has no style
// name): 1 and *out when there is one; out of memory counts as none.
int length(Edr *doc, Edr_Obj group, int32_t type, int32_t *out);
int32_t lengthOr0(Edr *doc, Edr_Obj group, int32_t type);
// The narrowest column of the group's KeldaColumns; *found 0 without one.
int32_t smallestColumn(Edr *doc, Edr_Obj group, int *found);
// Adds (or removes) properties of the group's own rule through the hooks.
int setOwnProperties(Edr *doc, Edr_Obj group, const struct Edr_Style_Property *properties, int count, int remove);
// Appends a text object holding one paragraph mark to run.
int paragraphMark(Edr *doc, Edr_Obj run);
// A copy of source without children, inserted at position to ref; claimed.
int shallowCopy(Edr *doc, Edr_Obj source, Edr_Obj ref, int position, Edr_Obj *out);
// A shallow copy of source (a new empty text run when null) appended to
// paragraph; claimed.
int newRun(Edr *doc, Edr_Obj paragraph, Edr_Obj source, Edr_Obj *out);

// The current selection's first object, claimed; null without one.
Edr_Obj selectionFirst(Edr *doc);

} // namespace word_edit
