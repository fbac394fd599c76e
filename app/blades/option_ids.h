// The option ids of the file viewer's menus: the blades, the cut/copy/paste
// popup, the top bar and its popups. One id space: the option tables give
// each option its id and the viewer's command switches act on it, so a
// command reached from the top bar and from a blade (paste, the scrapbook,
// the shapes) has one id.
#pragma once

enum FileViewerOption {
  FileViewerOption_Spacer = 1, // a gap in a grid, not an option

  // The insertion blade (a caret in editable text).
  FileViewerOption_InsertionFormat = 2,
  FileViewerOption_InsertionEditText = 4,
  FileViewerOption_InsertionPaste = 5,
  FileViewerOption_InsertionAdd = 6,
  FileViewerOption_InsertionScrapbook = 7,

  // The selection blade.
  FileViewerOption_Format = 8,
  FileViewerOption_EditText = 10,
  FileViewerOption_CutCopyPaste = 13,
  FileViewerOption_Add = 14,
  FileViewerOption_Scrapbook = 15,

  // The spreadsheet selection blade.
  FileViewerOption_CellFormat = 25,
  FileViewerOption_CellInsertRowColumn = 26,
  FileViewerOption_CellEdit = 27,
  FileViewerOption_CellClear = 28,
  FileViewerOption_CellCutCopyPaste = 30,
  FileViewerOption_CellPaste = 31,

  // The shape selection blade and the line properties blade.
  FileViewerOption_LineProperties = 32,
  FileViewerOption_LineCapping = 33,
  FileViewerOption_LineType = 34,
  FileViewerOption_LineThickness = 35,
  FileViewerOption_LineColour = 36,
  FileViewerOption_ShapeColour = 37,
  FileViewerOption_ShapeArrange = 38,

  // The context popup's row: the paragraph's alignment and list style.
  FileViewerOption_ParagraphAlignment = 39,
  FileViewerOption_ListStyle = 40,

  // The spreadsheet format blade.
  FileViewerOption_CellTextFormat = 41,
  FileViewerOption_CellAlignment = 42,
  FileViewerOption_CellSize = 43,
  FileViewerOption_CellNumberFormat = 44,

  // The row and column blade, in this order.
  FileViewerOption_InsertRowAbove = 45,
  FileViewerOption_InsertRowBelow = 46,
  FileViewerOption_InsertColumnLeft = 47,
  FileViewerOption_InsertColumnRight = 48,
  FileViewerOption_DeleteRow = 49,
  FileViewerOption_DeleteColumn = 50,

  // The arrange blade.
  FileViewerOption_ArrangeBack = 73,
  FileViewerOption_ArrangeBackward = 74,
  FileViewerOption_ArrangeForward = 75,
  FileViewerOption_ArrangeFront = 76,

  // The cut/copy/paste popup.
  FileViewerOption_Cut = 77,
  FileViewerOption_Copy = 78,
  FileViewerOption_Paste = 79,

  // The explorer's file popup (its copy is the popup's copy).
  FileViewerOption_CopyFile = FileViewerOption_Copy,
  FileViewerOption_DeleteFile = 80,
  FileViewerOption_RenameFile = 82,

  // The shapes an option inserts, first to last.
  FileViewerOption_ShapeArrow = 83,
  FileViewerOption_ShapeDiamond = 84,
  FileViewerOption_ShapeEllipse = 85,
  FileViewerOption_ShapeEllipseCallout = 86,
  FileViewerOption_ShapeTriangle = 87,
  FileViewerOption_ShapeRectCallout = 88,
  FileViewerOption_ShapeLeftRightArrow = 89,
  FileViewerOption_ShapeLine = 90,
  FileViewerOption_ShapeLineArrow = 91,
  FileViewerOption_ShapePentagon = 92,
  FileViewerOption_ShapeRect = 93,
  FileViewerOption_ShapeRightTriangle = 94,
  FileViewerOption_ShapeRoundRect = 95,
  FileViewerOption_ShapeStar = 96,
  FileViewerOption_ShapeTextBox = 97,
  FileViewerOption_ShapeFirst = FileViewerOption_ShapeArrow,
  FileViewerOption_ShapeLast = FileViewerOption_ShapeTextBox,

  // The add blade and the insert popup.
  FileViewerOption_InsertShape = 98,
  FileViewerOption_InsertImage = 99,
  FileViewerOption_InsertPhoto = 100,

  // The top bar, its popups and its quick buttons.
  FileViewerOption_Back = 101,
  FileViewerOption_CloseDocument = 102,
  FileViewerOption_FileMenu = 103,
  FileViewerOption_FilePrintEmailMenu = 104,
  FileViewerOption_CutPasteMenu = 106,
  FileViewerOption_ViewMenu = 107,
  FileViewerOption_Keyboard = 108,
  FileViewerOption_Save = 109,
  FileViewerOption_SaveAs = 110,
  FileViewerOption_Undo = 111,
  FileViewerOption_Redo = 112,
  FileViewerOption_More = 113,
  FileViewerOption_Pages = 114,
  FileViewerOption_Reflow = 115,
  FileViewerOption_ScreenMode = 116,
  FileViewerOption_Rotate = 117,
  FileViewerOption_Search = 118,
  FileViewerOption_Help = 119,
  FileViewerOption_Print = 120,
  FileViewerOption_Send = 121,
  FileViewerOption_Slideshow = 122,
  FileViewerOption_InsertMenu = 123,
  FileViewerOption_SharesMenu = 124,
  FileViewerOption_ExportPdf = 125,
  FileViewerOption_ExportAndSend = 126,

  // The context popup's row: the text's colours and font.
  FileViewerOption_BackgroundColour = 129,
  FileViewerOption_TextColour = 130,
  FileViewerOption_Font = 131,

  // The explorer's copy, save-as and rename blades.
  FileViewerOption_PasteFile = 132,
  FileViewerOption_CancelFileAction = 133,
  FileViewerOption_SaveFile = 134,
  FileViewerOption_RenameFileAs = 135,

  FileViewerOption_FileName = 145 // the document's name in the tablet bar
};
