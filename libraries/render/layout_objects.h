// The operation tables of the static-object kinds. Each kind word holds the
// address of its table; an object's kind is compared with these words, never
// with the table's contents.
#pragma once

#include "libraries/render/static_object.h"

extern const LayoutObject_Ops *const LayoutObject_Box;
extern const LayoutObject_Ops *const LayoutObject_Text;
extern const LayoutObject_Ops *const LayoutObject_Path;
extern const LayoutObject_Ops *const LayoutObject_Image;
extern const LayoutObject_Ops *const LayoutObject_ImageUrl;
extern const LayoutObject_Ops *const LayoutObject_CompactText;
extern const LayoutObject_Ops *const LayoutObject_CompactPath;
// LayoutObject_CompactTable belongs to the spreadsheet tables
// (libraries/excel/compact_table.h).
