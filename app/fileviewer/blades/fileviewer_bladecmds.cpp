// The blade commands: each option blade's select callback, the arrange and
// row/column edits and the text edits.
#include <stdio.h>

#include "app/blades/blades/blade_manager.h"
#include "app/blades/blades/cell_format_blade.h"
#include "app/blades/blades/text_format_blades.h"
#include "app/blades/blades/option_blade.h"
#include "app/blades/blades/scrapbook_blade.h"
#include "app/blades/popups/option_popup.h"
#include "app/fileviewer/blades/fileviewer_blades.h"
#include "app/fileviewer/chrome/fileviewer_dialog.h"
#include "app/fileviewer/document/fileviewer_document.h"
#include "app/blades/option_ids.h"
#include "app/fileviewer/editing/fileviewer_selection.h"
#include "libraries/platform/memory/pal_mem.h"
#include "ui/component/ue2/ue2_mem.h"
#include "ui/component/ue2_error.h"
#include "ui/ue2/document/ue2_fileviewer.h"
#include "ui/ue2/text/ue2_textfield.h"

namespace {

// These commands turn a tap on a blade option, or a key typed over a sheet cell, into another
// blade, a popup, a dialogue or an edit of the current selection. The select callbacks get the
// application record as their data, switch on the option id and report errors themselves, while
// the helpers beneath them return errors. Deeper blades are made on first use, kept in a slot of
// the record and shown through the blade manager; when they are hidden, bladeHiddenCallback frees
// most of them and clears the slot. Text edits go out through the text entry dialogue and come
// back in editTextDialogCompleteCb, which writes them to the selection.
UE2FileViewerApp *cmdApp(void *data) { return (UE2FileViewerApp *)data; }

// Callers pass their own blade type as a plain pointer, so the cast holds only while Blade is the
// first thing in each of those types.
UE2Error *show(UE2FileViewerApp *app, void *blade) {
  return BladeManager_showBlade(app->blades.bladeManager, (Blade *)blade);
}

// An option blade of a deeper level, made once and shown.
UE2Error *showOptionBlade(UE2FileViewerApp *app, OptionBlade **slot, const char *name,
                          OptionBlade_OptionCallback select, int gridStyle, const GridOptionProperties *table,
                          unsigned count) {
  // A filled slot means the blade was made earlier and has not been freed. bladeHiddenCallback
  // empties the slot when it destroys the blade, so the next use builds a new one.
  if (*slot == nullptr) {
    OptionBlade *b = nullptr;
    UE2Error *e = OptionBlade_create(app->application, name, app->blades.mainWindow, bladeDismissedCallback, select, nullptr,
                                     nullptr, nullptr, nullptr, gridStyle, app, &b);
    if (e == nullptr) e = OptionBlade_addOptions(b, table, count);
    if (e == nullptr) e = Blade_resize(&b->base, app->blades.screenWidth, app->blades.screenHeight);
    // The slot is filled only after the last step has worked. A half-built blade is destroyed
    // here, so the next attempt starts afresh.
    if (e != nullptr) {
      OptionBlade_destroy(b);
      return e;
    }
    *slot = b;
  }
  return show(app, *slot);
}

UE2Error *showFormatting(UE2FileViewerApp *app) {
  if (app->formattingBlade == nullptr) {
    UE2Error *e =
        FormattingBlade_create(app->application, app->blades.mainWindow, bladeDismissedCallback, app, &app->formattingBlade);
    if (e != nullptr) return e;
  }
  // updateBladesForCapabilities looks at currentFormatBlade to hide the blade once the selection
  // can no longer be formatted. It is set before showing and borrows the blade; the slot owns it.
  app->currentFormatBlade = &app->formattingBlade->base.base;
  return show(app, app->formattingBlade);
}

// On the 600 layout the cell format option leads straight here; on the others the spreadsheet
// format blade comes in between.
UE2Error *showSpreadsheetTextFormat(UE2FileViewerApp *app) {
  if (app->spreadsheetTextFormatBlade == nullptr) {
    UE2Error *e = SpreadsheetTextFormatBlade_create(app->application, app->blades.mainWindow, bladeDismissedCallback, app,
                                                    &app->spreadsheetTextFormatBlade);
    if (e != nullptr) return e;
  }
  app->currentFormatBlade = &app->spreadsheetTextFormatBlade->base.base;
  return show(app, app->spreadsheetTextFormatBlade);
}

// createAddBlade runs even when the blade exists, because it also brings the enabled options and
// the size up to date before the blade is shown.
UE2Error *showAdd(UE2FileViewerApp *app) {
  UE2Error *e = createAddBlade(app);
  return e != nullptr ? e : show(app, app->addBlade);
}

// createScrapbookBlade does nothing when the scrapbook exists. Unlike most deeper blades it
// survives being hidden, so it is usually made once.
UE2Error *showScrapbook(UE2FileViewerApp *app) {
  UE2Error *e = createScrapbookBlade(app);
  return e != nullptr ? e : show(app, app->scrapbookBlade);
}

// The cut/copy/paste popup by an option of blade, which stays disabled
// until the popup hides.
UE2Error *openCCPPopup(UE2FileViewerApp *app, OptionBlade *blade, int optionId) {
  // The popup is placed before it is shown, and the option is disabled only after showing has
  // worked. If an earlier step fails, the option stays usable instead of waiting for a popup that
  // never appeared.
  UE2Error *e = createCCPPopup(app);
  if (e == nullptr) e = positionPopup(app, blade, optionId, app->optionPopup);
  if (e == nullptr) e = OptionPopup_show(app->optionPopup, nullptr, nullptr);
  if (e == nullptr) e = OptionBlade_enableOption(blade, optionId, 0);
  return e;
}

} // namespace

/* ---- select callbacks ---- */

void insertionBladeCallback(OptionBlade *, int optionId, void *data) {
  UE2FileViewerApp *app = cmdApp(data);
  if (app == nullptr) return;
  // Ids without a case, such as the spacer's, fall to the default and do nothing.
  switch (optionId) {
  case FileViewerOption_InsertionFormat: UE2Error_report(showFormatting(app)); break;
  case FileViewerOption_InsertionEditText: UE2Error_report(editText(app)); break;
  case FileViewerOption_InsertionPaste: UE2Error_report(pasteClip(app)); break;
  case FileViewerOption_InsertionAdd: UE2Error_report(showAdd(app)); break;
  case FileViewerOption_InsertionScrapbook: UE2Error_report(showScrapbook(app)); break;
  default: break;
  }
}

void selectionBladeCallback(OptionBlade *blade, int optionId, void *data) {
  UE2FileViewerApp *app = cmdApp(data);
  if (app == nullptr) return;
  switch (optionId) {
  case FileViewerOption_Format: UE2Error_report(showFormatting(app)); break;
  case FileViewerOption_EditText:
    if (app->inlineTextEntry) {
      // The text is typed in place: a caret at the selection's start.
      UE2Error_report(UE2FileViewer_cancelSelection(app->blades.fileViewer));
      // A failed caret ends the command before the editor opens, since the text would have no
      // place to go. A failed cancel just above is only reported.
      UE2Error *e = UE2FileViewer_setSelectionPoint(app->blades.fileViewer, 5, app->startX, app->startY);
      if (e != nullptr) {
        UE2Error_report(e);
        break;
      }
    }
    UE2Error_report(editText(app));
    break;
  case FileViewerOption_CutCopyPaste: UE2Error_report(openCCPPopup(app, blade, FileViewerOption_CutCopyPaste)); break;
  case FileViewerOption_Add: UE2Error_report(showAdd(app)); break;
  case FileViewerOption_Scrapbook: UE2Error_report(showScrapbook(app)); break;
  default: break;
  }
}

void selectionSpreadsheetBladeCallback(OptionBlade *blade, int optionId, void *data) {
  UE2FileViewerApp *app = cmdApp(data);
  if (app == nullptr) return;
  switch (optionId) {
  case FileViewerOption_Scrapbook: UE2Error_report(showScrapbook(app)); break;
  case FileViewerOption_CellFormat:
    // The 600 layout skips the four-option format blade and opens text formatting directly.
    if (app->blades.layoutSize == 600)
      UE2Error_report(showSpreadsheetTextFormat(app));
    else
      UE2Error_report(showOptionBlade(app, &app->spreadsheetFormatBlade, "Spreadsheet Format Blade",
                                       spreadsheetFormatBladeCallback, app->bladeStyle,
                                       FileViewerBlades_spreadsheetFormatOptions, 4));
    break;
  case FileViewerOption_CellInsertRowColumn:
    // This blade uses grid style 1 on all layouts, while the format blade above follows
    // bladeStyle. The 6 must match the length of the option table.
    UE2Error_report(showOptionBlade(app, &app->rowColBlade, "Spreadsheet Row/Col Blade",
                                     spreadsheetRowColBladeCallback, 1, FileViewerBlades_rowColOptions, 6));
    break;
  case FileViewerOption_CellEdit: UE2FileViewerApp_editCell(app); break;
  // Clearing passes null as the new text, so no editor or buffer is involved.
  case FileViewerOption_CellClear: UE2Error_report(UE2FileViewer_setSelectionText(app->blades.fileViewer, nullptr)); break;
  case FileViewerOption_CellCutCopyPaste:
    UE2Error_report(openCCPPopup(app, blade, FileViewerOption_CellCutCopyPaste));
    break;
  case FileViewerOption_CellPaste: UE2Error_report(pasteClip(app)); break;
  default: break;
  }
}

void selectionAutoshapesBladeCallback(OptionBlade *blade, int optionId, void *data) {
  UE2FileViewerApp *app = cmdApp(data);
  if (app == nullptr) return;
  switch (optionId) {
  case FileViewerOption_CutCopyPaste: UE2Error_report(openCCPPopup(app, blade, FileViewerOption_CutCopyPaste)); break;
  case FileViewerOption_Scrapbook: UE2Error_report(showScrapbook(app)); break;
  case FileViewerOption_LineProperties:
    UE2Error_report(showOptionBlade(app, &app->linePropertiesBlade, "Line Properties Blade",
                                     linePropertiesBladeCallback, app->bladeStyle,
                                     FileViewerBlades_linePropertiesOptions, 4));
    break;
  case FileViewerOption_ShapeColour: {
    // The kind passed to the picker says what the colour is for: 3 here for the shape, and 2 in
    // linePropertiesBladeCallback for the line.
    UE2Error *e = createColourPickerBlade(app, 3);
    if (e == nullptr) e = show(app, app->colourPickerBlade);
    UE2Error_report(e);
    break;
  }
  case FileViewerOption_ShapeArrange:
    UE2Error_report(showOptionBlade(app, &app->arrangeBlade, "Arrange Blade", arrangeBladeCallback, app->bladeStyle,
                                     FileViewerBlades_arrangeOptions, 4));
    break;
  default: break;
  }
}

// The line colour is the one option handled here, because it shares the colour picker. The others
// are handed on with their id, and showLineStyleBlade picks the blade.
void linePropertiesBladeCallback(OptionBlade *, int optionId, void *data) {
  UE2FileViewerApp *app = cmdApp(data);
  if (app == nullptr) return;
  if (optionId == FileViewerOption_LineColour) {
    UE2Error *e = createColourPickerBlade(app, 2);
    if (e == nullptr) e = show(app, app->colourPickerBlade);
    UE2Error_report(e);
    return;
  }
  UE2Error_report(UE2FileViewerApp_showLineStyleBlade(app, optionId));
}

void spreadsheetFormatBladeCallback(OptionBlade *, int optionId, void *data) {
  UE2FileViewerApp *app = cmdApp(data);
  if (app == nullptr) return;
  if (optionId == FileViewerOption_CellTextFormat) {
    UE2Error_report(showSpreadsheetTextFormat(app));
  } else if (optionId == FileViewerOption_CellNumberFormat) {
    UE2Error *e = nullptr;
    // The create call writes straight into the slot, and an existing blade is reused. Showing is
    // tried only if e is still null.
    if (app->cellFormatBlade == nullptr)
      e = CellFormatBlade_create(app->application, app->blades.mainWindow, bladeDismissedCallback, app, &app->cellFormatBlade);
    if (e == nullptr) e = show(app, app->cellFormatBlade);
    UE2Error_report(e);
  } else {
    UE2Error_report(UE2FileViewerApp_showCellBlade(app, optionId));
  }
}

void spreadsheetRowColBladeCallback(OptionBlade *, int optionId, void *data) {
  if (data != nullptr) UE2Error_report(UE2FileViewerApp_insertRowCol(cmdApp(data), optionId));
}

void arrangeBladeCallback(OptionBlade *, int optionId, void *data) {
  if (data != nullptr) UE2Error_report(UE2FileViewerApp_changeShapeArrange(cmdApp(data), optionId));
}

/* ---- document edits ---- */

int UE2FileViewerApp_arrangeDeclaration(int optionId, char out[44]) {
  const char *order = nullptr;
  switch (optionId) {
  case FileViewerOption_ArrangeBack: order = "back"; break;
  case FileViewerOption_ArrangeBackward: order = "backwards"; break;
  case FileViewerOption_ArrangeForward: order = "forwards"; break;
  case FileViewerOption_ArrangeFront: order = "front"; break;
  default: return 0;
  }
  snprintf(out, 44, "shape-zorder:%.20s", order);
  return 1;
}

UE2Error *UE2FileViewerApp_changeShapeArrange(UE2FileViewerApp *app, int optionId) {
  char declaration[44];
  // The order of the tests matters: declaration is filled only when arrangeDeclaration returns 1.
  // An unknown option returns null, which callers can't tell from success.
  if (app == nullptr || !UE2FileViewerApp_arrangeDeclaration(optionId, declaration)) return nullptr;
  return UE2FileViewer_setSelectionStyle(app->blades.fileViewer, declaration);
}

// Relies on the option ids running without gaps from InsertRowAbove to DeleteColumn, with the four
// inserts before the two deletes. Ids outside that range are ignored without an error.
UE2Error *UE2FileViewerApp_insertRowCol(UE2FileViewerApp *app, int optionId) {
  if (app == nullptr || optionId < FileViewerOption_InsertRowAbove || optionId > FileViewerOption_DeleteColumn)
    return nullptr;
  // The viewer's code is 0x10003 plus the distance from the first id of the group: an id two past
  // InsertRowAbove gives 0x10005. The deletes count from DeleteRow, so their codes start at
  // 0x10003 again; reordering the ids would change which edit is made.
  if (optionId <= FileViewerOption_InsertColumnRight)
    return UE2FileViewer_tableInsertRowColumn(app->blades.fileViewer, 0x10003 + (optionId - FileViewerOption_InsertRowAbove));
  return UE2FileViewer_tableDeleteRowColumn(app->blades.fileViewer, 0x10003 + (optionId - FileViewerOption_DeleteRow));
}

/* ---- text ---- */

UE2Error *editText(UE2FileViewerApp *app) {
  if (app == nullptr) return nullptr;
  char *text = nullptr;
  UE2Error *e = UE2FileViewer_getSelectionText(app->blades.fileViewer, &text);
  if (e != nullptr) return e;
  // A caret without a selected range gets prompt 13, a selection prompt 11.
  int prompt = (app->selectionState & Selection_Caret) ? 13 : 11;
  UE2FileViewerApp_openTextEntryDialogue(app, text, prompt, 1, 0, 1, 1, editTextDialogCompleteCb, app);
  // The text is freed as soon as the dialogue has been opened, so the dialogue must not hold on to
  // this pointer.
  UE2Mem_free(text);
  return nullptr;
}

void UE2FileViewerApp_editCell(UE2FileViewerApp *app) {
  if (app == nullptr) return;
  // A sheet opened for viewing only has no cell editor: whatever OK would
  // put in would fail. The warning says it cannot be edited instead.
  if (!app->documentEditable) {
    UE2FileViewerApp_showNotEditableWarning(app);
    return;
  }
  char *text = nullptr;
  UE2Error_report(UE2FileViewer_getSelectionText(app->blades.fileViewer, &text));
  UE2FileViewerApp_openTextEntryDialogue(app, text, 11, 1, 0, 0, 1, editTextDialogCompleteCb, app);
  UE2Mem_free(text);
}

void UE2FileViewerApp_documentKeyCallback(uintptr_t, uintptr_t, uintptr_t key, uintptr_t released, uintptr_t,
                                         void *data) {
  UE2FileViewerApp *app = cmdApp(data);
  // Keys the document control passed on: a character (not a control
  // character, nor a key of the 0xFFFFxx block) pressed over a selected
  // cell of a sheet, or while the cell's editor is up.
  if (app == nullptr || released != 0 || key < 32 || key == 0x7F || key > 0xFFFF || (key >= 0xD800 && key <= 0xDFFF))
    return;
  if (app->blades.viewerOnly || app->blades.fileType != ViewerFile_Sheet) return;
  // Room for three UTF-8 bytes and a terminator, enough because keys above 0xFFFF were turned
  // away. For example 0xE9 becomes C3 A9, and 0x20AC becomes E2 82 AC.
  char typed[4] = {};
  if (key < 0x80) {
    typed[0] = (char)key;
  } else if (key < 0x800) {
    typed[0] = (char)(0xC0 | key >> 6), typed[1] = (char)(0x80 | (key & 0x3F));
  } else {
    typed[0] = (char)(0xE0 | key >> 12), typed[1] = (char)(0x80 | (key >> 6 & 0x3F));
    typed[2] = (char)(0x80 | (key & 0x3F));
  }
  UE2FileViewerDialog *dialog = app->questionDialog;
  // While a dialogue is up, the key never opens a second one. The completion callback tells the
  // text editor from other questions; for those, or for a hidden editor, the key is dropped.
  if (dialog != nullptr) {
    // Keys typed fast after the one that opened the cell's editor reach
    // the document before the editor's field takes the keys: they go into
    // the field where its caret stands, after that first one.
    if (app->blades.textEntryCallback == editTextDialogCompleteCb && dialog->entryField != nullptr && !dialog->hidden)
      UE2Error_report(UE2TextField_insertText(dialog->entryField, typed));
    return;
  }
  if (!app->documentEditable) {
    UE2FileViewerApp_showNotEditableWarning(app);
    return;
  }
  // The mask compares two bits at once: the selection must be shown and must not be a mere caret.
  // Shown alone passes; shown with caret, or neither, stops here.
  if ((app->selectionState & (Selection_Shown | Selection_Caret)) != Selection_Shown ||
      !(app->selectionCapabilities & 0x2))
    return;
  // What is typed replaces the cell's value, as in a spreadsheet: the
  // editor opens on that character alone, the caret after it and the keys
  // that follow going to it.
  if (!UE2FileViewerApp_openTextEntryDialogue(app, typed, 11, 1, 0, 0, 1, editTextDialogCompleteCb, app)) return;
  // The pointer is read again because dialog was null up to here and opening the editor sets the
  // record's field.
  dialog = app->questionDialog;
  if (dialog == nullptr || dialog->entryField == nullptr) return;
  UE2Error_report(UE2Control_setFocus((UE2Control *)dialog->entryField));
  // Position 1 is just after the one typed character, which may itself take up to three bytes.
  UE2Error_report(UE2TextField_setCursorPosition(dialog->entryField, 1));
}

// Takes ownership of text and frees it in all cases, even without an application record. Null text
// writes nothing. This buffer goes back through Pal_Mem_free, whereas the text read from the
// viewer goes back through UE2Mem_free, so the two must not be mixed.
void editTextDialogCompleteCb(char *text, void *data) {
  UE2FileViewerApp *app = cmdApp(data);
  if (app != nullptr && text != nullptr) UE2Error_report(UE2FileViewer_setSelectionText(app->blades.fileViewer, text));
  Pal_Mem_free(text);
}
