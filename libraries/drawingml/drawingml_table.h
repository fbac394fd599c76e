// DrawingML tables: an a:tbl becomes a table group with column, row and
// cell groups, each cell holding a text group of its paragraphs. The
// presentation's table styles ("/ppt/tableStyles.xml") become rules of the
// document's style sheet that select a table, a row and a cell by their
// classes ("DTable.bandRow.<style id>", "DRow.Odd", "DCell.lastCol"), so
// that banding, header rows and corner cells come from the cascade.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/edr/edr.h"
#include "libraries/ooxml/node_tree.h"
#include "libraries/ooxml/ooxml_context.h"

struct Drawingml_Theme;

// Builds the table tbl (an a:tbl node) as the last children of parent,
// placed at the left and top of box {left, top, right, bottom} (16.16
// inches). The first table of a document sets the style sheet up and reads
// the table styles; a package without them gives no styles and no error.
// 8 without a package, 32768 for markup the table needs (a:tblPr,
// a:tblGrid, a row height, a style id) or a malformed table-styles part
// (30214 when it is not well-formed XML or declares a document type), 32769
// for a null argument; the colour, theme and package errors as they come;
// 1 out of memory. Groups already inserted stay on failure.
int Drawingml_processTable(Ooxml_Context *ooxml, struct Drawingml_Theme *theme, NodeMngr_Node *tbl, Edr_Obj parent,
                           const int32_t *box);

// The same with the table-styles part given as bytes, or none when styles
// is null (tests and fuzzing): no package is needed.
int Drawingml_processTableWithStyles(Ooxml_Context *ooxml, struct Drawingml_Theme *theme, NodeMngr_Node *tbl,
                                     Edr_Obj parent, const int32_t *box, const char *styles, size_t length);

