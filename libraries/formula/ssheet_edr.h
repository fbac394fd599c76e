// Spreadsheet documents in the document model: the style sheet of named
// rules for the page structure (document, blocks, header and footer
// sections and the three-cell tables that hold them), each worksheet's base
// rule, and header and footer content built from the codes stored in the
// file ("&L", "&C", "&R" sections with font and field codes). Lengths are
// 16.16 fixed-point inches; texts are UTF-16.
#pragma once

#include <stdint.h>

#include "libraries/edr/edr.h"

struct Kelda_Context;
struct Edr_StyleSheet;
struct Edr_StyleRule;

// Style-name ids of the document's dictionary (1-9, in this order).
enum {
  SSheet_Style_Block = 1,
  SSheet_Style_Document,
  SSheet_Style_FooterSection,
  SSheet_Style_HeaderSection,
  SSheet_Style_Table,
  SSheet_Style_TableCellCenter,
  SSheet_Style_TableCellLeft,
  SSheet_Style_TableCellRight,
  SSheet_Style_TableRow,
  SSheet_Style_Count = 10 // words of a per-sheet id slot (index = name id)
};

// Installs the style dictionary and a style sheet with the nine rules (a
// missing margin is height / 3), added to the document and given in
// *sheet. 0 or the first error (everything made is undone).
int SSheet_Edr_createStyleSheet(struct Kelda_Context *context, Edr *doc, int32_t width, int32_t height,
                                const int32_t *footerMargin, const int32_t *headerMargin,
                                struct Edr_StyleSheet **sheet);
// The dictionary and a sheet with only the document and block rules.
int SSheet_Edr_createBasicStyleSheet(struct Kelda_Context *context, Edr *doc, struct Edr_StyleSheet **sheet);
// Appends a worksheet's base properties to rule; Width only when
// widthWanted is given.
int SSheet_Edr_addWorksheetRule(struct Edr_StyleRule *rule, int32_t masterPage, int32_t top, int32_t left,
                                int32_t bottom, int32_t right, int32_t width, int32_t unused,
                                const int32_t *widthWanted, int hidden);
// A stored-file header or footer: a three-cell table under parent; text
// before the first section code is dropped.
int SSheet_Edr_createHeaderOrFooterTable(Edr *doc, Edr_Obj parent, const uint16_t *sheetName, int32_t pageNumber,
                                         const uint16_t *codes);
// A workbook-package header or footer with the sheet's own style names,
// made in styleSheet on the sheet's first call (ids[0] == 0), kept by the
// caller in ids. 16 when doc, styleSheet, sheetName, codes or ids is
// missing.
int SSheet_Edr_createSheetHeaderOrFooter(Edr *doc, Edr_Obj parent, struct Edr_StyleSheet *styleSheet,
                                         const uint16_t *sheetName, int32_t sheetIndex, const uint16_t *codes,
                                         int32_t width, int32_t headerMargin, int32_t footerMargin,
                                         int32_t ids[SSheet_Style_Count]);
// *editable 0 when the object or an ancestor is a group of type 1.
int SSheet_Edr_isObjEditable(Edr *doc, Edr_Obj obj, int *editable);
