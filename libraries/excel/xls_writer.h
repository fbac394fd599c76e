// The binary workbook writer: a loaded BIFF8 workbook saved back as a
// compound file. What the model holds (fonts added by edits, number
// formats, cell formats, palette, sheet list, shared strings, cells, rows,
// column widths, merges, note and hyperlink ranges) is written afresh;
// every other record is copied from the source by the positions the reader
// kept, and every other stream and storage of the source is copied
// unchanged.
//
// A save never damages the source or an existing target: the workbook is
// written to a new temporary file in the target's folder, closed, and then
// renamed onto the target in one step; on failure the temporary is deleted
// and the target keeps its bytes. When the target was the source, the kept
// positions move to the new file only after the rename succeeded.
#pragma once

#include <stdint.h>

typedef struct Kelda_Context Kelda_Context;
typedef struct Edr Edr;
struct Url;

// Error codes of the writer beside the common ones: 19 no workbook on the
// document, 8 a sheet or cell the writer
// cannot express, 14 a record that does not fit its body.
int Excel_saveFile(Edr *doc, Kelda_Context *ctx, const struct Url *target);
// The save-as hook installed on editable BIFF8 workbooks.
int Excel_saveAsCallback(Kelda_Context *ctx, Edr *doc, const struct Url *target);

// For tests: a failure injected into the next save on ctx's engine at its
// rename (1) or at its first write of the workbook stream (2); 0 none. The
// save reports the error 3607 there; other engines are untouched. 0, or 1
// when out of memory.
int Excel_Save_Test_injectFailure(Kelda_Context *ctx, int where);
