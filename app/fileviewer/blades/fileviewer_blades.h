// The file viewer's editing blades and their commands.
//
// Which option blade a person sees for the current selection (the
// selection, spreadsheet selection or autoshapes selection blade, or the
// insertion blade on a caret), how each is built from its option table, and
// which options the selection's capability word enables. Each blade's select
// callback turns an option into an action: a deeper blade (formatting, line
// style, colour, arrangement, rows and columns), a text edit, a style sent to
// the document control, a shape or picture inserted, or cut, copy and paste
// through the scrapbook. On the tablet layout the context popup stands in for
// the selection and insertion blades.
//
// Blades are made on first use and kept in their field of the application
// record until they finish hiding; the field is cleared before the blade is
// destroyed. The scrapbook, opacity slider and line-style blades stay until
// the application ends (UE2FileViewerApp_destroyBlades). Callbacks destroy
// their errors; the other operations return them (null on success).
#pragma once

#include <stdint.h>

#include "app/blades/widgets/option_grid.h"
#include "app/fileviewer/fileviewer_app.h"

struct Blade;
struct OptionBlade;
struct OptionPopup;
struct BasePopup;
struct UE2Control;
struct UE2Error;
struct ControlEvent_Pointer;

// The capability bits the blades read from a selection report.
enum {
  BladeCap_Format = 0x1,
  BladeCap_EditText = 0x2,
  BladeCap_CutCopy = 0x4,
  BladeCap_Paste = 0x8,
  BladeCap_Shape = 0x10,
  BladeCap_InsertImage = 0x800,
  BladeCap_InsertShape = 0x1000
};

// File types the blades tell apart.
enum { BladeFile_Word = ViewerFile_Word, BladeFile_Sheet = ViewerFile_Sheet, BladeFile_Slides = ViewerFile_Slides };

// The option tables, in the order their blades show them.
extern const GridOptionProperties FileViewerBlades_insertionOptions[6];
extern const GridOptionProperties FileViewerBlades_selectionOptions[6];
extern const GridOptionProperties FileViewerBlades_spreadsheetSelectionOptions[5];
extern const GridOptionProperties FileViewerBlades_autoshapesSelectionOptions[6];
extern const GridOptionProperties FileViewerBlades_addOptions[3];
extern const GridOptionProperties FileViewerBlades_spreadsheetFormatOptions[4];
extern const GridOptionProperties FileViewerBlades_rowColOptions[6];
extern const GridOptionProperties FileViewerBlades_linePropertiesOptions[4];
extern const GridOptionProperties FileViewerBlades_arrangeOptions[4];
extern const GridOptionProperties FileViewerBlades_autoshapesOptions[15];
extern const GridOptionProperties FileViewerBlades_ccpOptions[3];

/* ---- blades and capabilities ---- */

// Shows (on 1) or hides the blade for the current selection; nothing on the
// tablet layout.
struct UE2Error *UE2FileViewerApp_setSelectionBlade(UE2FileViewerApp *app, int on);
// Shows or hides the insertion blade (a caret in editable text).
struct UE2Error *UE2FileViewerApp_setInsertionBlade(UE2FileViewerApp *app, int on);
// Called just before the top bar shows or hides (the menu key, a tap on
// the top strip): the insertion blade goes with a leaving bar and comes
// with an arriving one.
struct UE2Error *toggleInsertionBlade(UE2FileViewerApp *app);
struct UE2Error *UE2FileViewerApp_toggleInsertionBlade(UE2FileViewerApp *app);
struct UE2Error *createInsertionBlade(UE2FileViewerApp *app);
struct UE2Error *createAddBlade(UE2FileViewerApp *app);
struct UE2Error *createScrapbookBlade(UE2FileViewerApp *app);
// Enables the options a capability word allows on every blade and popup
// that exists; the first failure ends the update.
struct UE2Error *updateBladesForCapabilities(UE2FileViewerApp *app, int32_t capabilities);
// Enables or disables the scrapbook options (not in spreadsheets).
void UE2FileViewerApp_enableScrapbook(UE2FileViewerApp *app, int on);
// The hidden callback of every hide that should free the blade.
void bladeHiddenCallback(struct Blade *blade, void *app);
void bladeDismissedCallback(struct Blade *blade, void *app);
// Hides every blade at once, each freed by bladeHiddenCallback as it goes;
// a null record or one without blades does nothing, and errors are dropped.
void UE2FileViewerApp_hideAllBlades(UE2FileViewerApp *app);
// A scrapbook clip exists.
int UE2FileViewerApp_hasScrap(UE2FileViewerApp *app);
// The blade manager over the main window, the grid kind of new option
// blades and the drop shadow; null or the first error.
struct UE2Error *UE2FileViewerApp_initialiseBlades(UE2FileViewerApp *app);
// Takes every blade and popup and the blade manager down at the end of the
// application.
void UE2FileViewerApp_destroyBlades(UE2FileViewerApp *app);

/* ---- blade commands ---- */

void insertionBladeCallback(struct OptionBlade *blade, int optionId, void *app);
void selectionBladeCallback(struct OptionBlade *blade, int optionId, void *app);
void selectionSpreadsheetBladeCallback(struct OptionBlade *blade, int optionId, void *app);
void selectionAutoshapesBladeCallback(struct OptionBlade *blade, int optionId, void *app);
void linePropertiesBladeCallback(struct OptionBlade *blade, int optionId, void *app);
void spreadsheetFormatBladeCallback(struct OptionBlade *blade, int optionId, void *app);
void spreadsheetRowColBladeCallback(struct OptionBlade *blade, int optionId, void *app);
void arrangeBladeCallback(struct OptionBlade *blade, int optionId, void *app);
// Sends "shape-zorder:back|backwards|forwards|front" for 73-76; other ids do
// nothing.
struct UE2Error *UE2FileViewerApp_changeShapeArrange(UE2FileViewerApp *app, int optionId);
// The z-order declaration of an arrange option into out (44 bytes); 0 for
// an id outside 73-76.
int UE2FileViewerApp_arrangeDeclaration(int optionId, char out[44]);
// Rows and columns: 45-48 insert, 49 and 50 delete; other ids do nothing.
struct UE2Error *UE2FileViewerApp_insertRowCol(UE2FileViewerApp *app, int optionId);
// The colour picker of kind 2 (line) or 3 (shape), made anew when the one
// kept was made for the other kind.
struct UE2Error *createColourPickerBlade(UE2FileViewerApp *app, int kind);
// The line style blades (33 capping, 34 type, 35 thickness) and the cell
// blades (42 alignment, 43 cell size), each made once and shown; other ids
// do nothing.
struct UE2Error *UE2FileViewerApp_showLineStyleBlade(UE2FileViewerApp *app, int optionId);
struct UE2Error *UE2FileViewerApp_showCellBlade(UE2FileViewerApp *app, int optionId);
// Refreshes the cell dimensions blade from the selection when it exists.
struct UE2Error *UE2FileViewerApp_refreshCellDimensions(UE2FileViewerApp *app);
struct UE2Error *editText(UE2FileViewerApp *app);
void UE2FileViewerApp_editCell(UE2FileViewerApp *app);
// A key on the document control (application, control, key, released,
// extra): a character typed over a selected sheet cell opens the cell's
// editor with that character in place of the cell's value.
void UE2FileViewerApp_documentKeyCallback(uintptr_t application, uintptr_t control, uintptr_t key, uintptr_t released,
                                         uintptr_t extra, void *app);
void editTextDialogCompleteCb(char *text, void *app);
// The text-entry dialog's answer: button 1 passes the dialog's text to the
// waiting callback, any other button no text; the dialog then hides.
void dialogTextEntryCallback(struct UE2Application *application, struct UE2Panel *dialog, void *, int button, void *,
                             struct UE2FileViewerDialog **dialogSlot);

/* ---- shapes and pictures ---- */

void addBladeCallback(struct OptionBlade *blade, int optionId, void *app);
// The shape name and extra declaration of an autoshape option; 0 for an id
// outside 83-97.
int UE2FileViewerApp_autoshapeName(int optionId, const char **name, const char **extra);
struct UE2Error *UE2FileViewerApp_insertAutoshape(UE2FileViewerApp *app, int optionId, int32_t x, int32_t y,
                                                  int automatic);
struct UE2Error *insertAutoshapeHelper(UE2FileViewerApp *app, int32_t x, int32_t y, int automatic, const char *name,
                                       const char *extra);
void insertionAutoshapesBladeCallback(struct OptionBlade *blade, int optionId, void *app);
void insertionAutoshapesOptionMouseCallback(struct OptionBlade *blade, struct UE2Control *control, int optionId,
                                            int kind, const struct ControlEvent_Pointer *event, void *app);
struct UE2Error *UE2FileViewerApp_insertAutoshapesMouseCb(UE2FileViewerApp *app, struct UE2Control *bladeControl,
                                                          int optionId, int kind,
                                                          const struct ControlEvent_Pointer *event);
// 99 picks an image, 100 takes a photo, through the host.
void addImagesPhotos(UE2FileViewerApp *app, int optionId);

/* ---- cut, copy, paste and the scrapbook ---- */

struct UE2Error *cutCopySelection(UE2FileViewerApp *app, int cut);
struct UE2Error *pasteClip(UE2FileViewerApp *app);
struct UE2Error *createCCPPopup(UE2FileViewerApp *app);
void ccpPopupCallback(struct OptionPopup *popup, int optionId, void *app);
struct UE2Error *popupHiddenCallback(struct BasePopup *popup, void *app);
// Places the popup by an option of the blade that opened it.
struct UE2Error *positionPopup(UE2FileViewerApp *app, struct OptionBlade *blade, int optionId,
                               struct OptionPopup *popup);
void selectionBladeDragEnterCallback(struct OptionBlade *blade, int optionId, void *app);
void selectionBladeDragExitCallback(struct OptionBlade *blade, int optionId, void *app);
void selectionBladeDragDropCallback(struct OptionBlade *blade, int optionId, void *app);

/* ---- the context popup (tablet layout) ---- */

// Makes the context popup on first use, empties it and sets its kind from
// the file type and the selection; nothing for other file types.
struct UE2Error *UE2FileViewerApp_createContextPopup(UE2FileViewerApp *app);
// The context popup's kind for a file type and capability word; -1 for a
// file type without one.
int UE2FileViewerApp_contextPopupType(int fileType, int32_t capabilities);
