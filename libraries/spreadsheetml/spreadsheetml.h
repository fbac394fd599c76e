// The .xlsx reader: turns a package whose main part is a workbook into the
// spreadsheet workbook model attached to a document. The driver streams
// the workbook part, the theme, the styles and the shared strings through
// the part readers of this library (ssml_internal.h), then each sheet.
#pragma once

#include "libraries/platform/error.h"

struct Ooxml_Context;

enum {
  Ssml_Err_NoSheets = Error_Spreadsheetml + 0,      // the workbook part lists no sheet
  Ssml_Err_NoWorkbook = Error_Spreadsheetml + 2,    // the main part has no workbook element
  Ssml_Err_BadSheetId = Error_Spreadsheetml + 3,    // a sheet's sheetId is no number
  Ssml_Err_BadStringIndex = Error_Spreadsheetml + 5, // a cell's shared-string index is beyond the strings
  Ssml_Err_BadReference = Error_Spreadsheetml + 6,  // text that is no A1 reference
  Ssml_Err_BadColumnStyle = Error_Spreadsheetml + 7, // a column's style is beyond the cell formats
  Ssml_Err_NoDxf = Error_Spreadsheetml + 8,         // a table's differential format id names none
  Ssml_Err_NoFontRecord = Error_Spreadsheetml + 9,  // a cell format's font has no record
  Ssml_Err_UnknownSheetKind = Error_Spreadsheetml + 11 // a sheet neither worksheet nor chart sheet
};

// Global start-up and shut-down of the reader: nothing to do.
int Spreadsheetml_initialise(void);
void Spreadsheetml_finalise(void);
// Reads the whole workbook of the context's package into its document: 0,
// 16 without context, 1 out of memory, or a reader's error. The document
// keeps what was read before an error.
int Spreadsheetml_translateDoc(struct Ooxml_Context *ooxml);
