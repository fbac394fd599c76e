// The tables of the document model's and layout's hooks, filled with the
// functions of the subsystems above them.

#include "libraries/start/document_hooks.h"

#include "libraries/docview/edr_visual.h"
#include "libraries/docview/visual_search.h"
#include "libraries/edr/edr_slot.h"
#include "libraries/layout/layout_slot.h"
#include "libraries/layout/visual_traverse.h"
#include "libraries/docview/visual_update.h"
#include "libraries/drawing/chart/chart_layout.h"
#include "libraries/drawing/chart/edr_chart.h"
#include "libraries/drawing/drawing_layout.h"
#include "libraries/drawing/edr_drawing.h"
#include "libraries/edr/tree/edr_document.h"
#include "libraries/edr/edr_hooks.h"
#include "libraries/edr/tree/edr_sections.h"
#include "libraries/editing/edr_changeset.h"
#include "libraries/editing/edr_selection.h"
#include "libraries/editing/edr_table.h"
#include "libraries/excel/compact_table.h"
#include "libraries/excel/sheet_cells.h"
#include "libraries/excel/workbook.h"
#include "libraries/export/pdf_export.h"
#include "libraries/formula/ssheet_utils.h"
#include "libraries/layout/layout.h"
#include "libraries/layout/layout_hooks.h"
#include "libraries/layout/layout_status.h"
#include "libraries/layout/page_list.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/render/compact_path.h"
#include "libraries/drawing/escher.h"

// The workbook's deleted strings have the removable strings' layout.
static_assert(sizeof(Edr_RemovableString) == sizeof(CompactTable_DeletedString));
// The hook headers carry their own copies of these codes and sizes, and callers below compare
// results with those copies. A value changed on one side alone stops the build here instead of
// being misread at run time. The casts to int allow constants of different enum types to be
// compared.
static_assert((int)Edr_Hooks_Error_NoExport == (int)PdfExport_Error_NotAvailable);
static_assert((int)Edr_Hooks_Error_NoEditing == (int)Error_Edit_NotSupported);
static_assert((int)Layout_Hooks_MaxColumnRef == (int)SSheet_Utils_MaxColumnRef);
static_assert((int)Edr_Hooks_Error_NoSuchPage == (int)Layout_Status_NoSuchPage);

namespace {

// Narrows the chart module's object kind to 1 for a chart itself and 0 for any other kind, which
// is the yes or no that layout asks for. The cache pointer goes through untouched, so its
// ownership stays with the caller.
int isChart(Edr *doc, Edr_Obj object, int32_t **cache) {
  return Edr_Chart_getObjectType(doc, object, cache) == Edr_Chart_Object_Chart;
}

// Goes from document to workbook to worksheet and hands back the name pointer as the worksheet
// getter gives it, with no copy made here. Null means either that the document has no workbook or
// that no sheet stands at this index; a caller can't tell the two apart.
const uint16_t *sheetName(Edr *doc, int index) {
  CompactTable_Workbook *book = CompactTable_Workbook_retrieveFromEdr(doc);
  if (book == nullptr) return nullptr;
  CompactTable_Worksheet *sheet = CompactTable_Workbook_getWorksheetByIndex(book, index);
  return sheet != nullptr ? CompactTable_Worksheet_getName(sheet) : nullptr;
}

// Declared ahead of its definition because the two need each other: startExtract stores this
// table's address, and the table lists startExtract. The extern is required, since a const object
// without an initialiser would otherwise not compile.
extern const Layout_Hooks LayoutHooks;

// Adapts the hook's signature: the caller below passes the whole layout context, while the font
// code works on the font list inside it. The layout must not be null, as the address of its member
// is taken.
int removeLayoutFont(Layout_Context *layout, Font_Embedded *font, Kelda_Context *ctx) {
  return Layout_Font_removeFont(&layout->fonts, font, ctx);
}

// Reached through the layout member of EdrHooks, not through a slot of its own. Designated
// initialisers must follow the order of the struct's members, and a member left out becomes null
// unless the struct gives it a default, so a new hook needs its row here in the matching place.
const Edr_DocManager_LayoutFns ManagerLayout = {
    .walk = Layout_walkEdr,
    .applyMutation = Layout_Mutation_apply,
    .releaseMutation = Layout_Mutation_release,
    .isLaidOut = Edr_Layout_isLaidOut,
    .pruneSections = Edr_Layout_pruneSections,
    .settle = Edr_Layout_settlePages,
};

// Creates the visual data and ties it to its document in one call, so a caller of the hook can't
// get an unattached record from a successful creation.
int createVisualData(Kelda_Context *ctx, Edr *doc, Edr_VisualData **visualData) {
  int err = Edr_createVisualData(ctx, visualData);
  // The back pointer is written on success only; after an error *visualData may not point at
  // anything.
  if (err == 0) (*visualData)->doc = doc;
  return err;
}

// Looks the object up through the document's own visual data and reduces the page found to two
// numbers, so the document model needs no layout page type. Both outputs are written on success
// only; after an error the caller's values stay as they were and the finder's code is returned.
int pageOfObject(Edr *doc, Edr_Obj obj, int32_t *section, int32_t *page) {
  Edr_Layout_Page *p = nullptr;
  int err = Edr_Visual_findPageContainingObject(doc, Edr_Internal_getVisualData(doc), obj, 0, &p);
  // A zero result is taken to mean that p was set, because it is read without a further test.
  if (err == 0) {
    *section = p->section;
    *page = p->page;
  }
  return err;
}

// A cursor that knows the code it came from.
Layout_CompactTable_Extract *startExtract(Edr_Layout_StaticObject *table) {
  // The table may yield no cursor, in which case null goes straight back to the caller. Otherwise
  // the cursor gets the address of the constant table, so it owns nothing extra and finishing it
  // has no hooks to release.
  Layout_CompactTable_Extract *cursor = Layout_CompactTable_startExtract(table);
  if (cursor != nullptr) cursor->hooks = &LayoutHooks;
  return cursor;
}

// One constant table serves every context it is installed in; state that belongs to one engine or
// document travels in the arguments. Most rows name a subsystem's function directly, so its
// signature has to match the member's type exactly. Where it doesn't, or a step must be added, a
// small function above stands in, as with createVisualData and pageOfObject.
const Edr_Hooks EdrHooks = {
    .layoutInitialiseDoc = Layout_initialiseDoc,
    .layoutFinaliseDoc = Layout_finaliseDoc,
    .layoutObjDataDestroy = Layout_ObjData_destroy,
    .layoutRemoveFont = removeLayoutFont,
    .layout = &ManagerLayout,
    .layoutCountPages = Edr_Layout_countPages,
    .layoutGetPageBox = Edr_Layout_getPageBox,
    .layoutGetDocumentSize = Edr_Layout_getDocumentSize,
    .layoutDestroyRenderBuffer = Edr_Layout_destroyRenderBuffer,
    .visualCreate = createVisualData,
    .visualDestroy = Edr_destroyVisualData,
    .visualClearFocus = Edr_Visual_internal_clearFocus,
    .visualIncrementUpdateId = Edr_Visual_incrementUpdateId,
    .visualPageOfObject = pageOfObject,
    .visualObjectBox = Edr_Layout_getObjBox,
    .visualFocusBox = Edr_Focus_getEdr,
    .visualQueueObjectUpdate = Layout_queueObjectUpdate,
    .visualTraverseFocusableAreas = Edr_Layout_traverseFocusableAreas,
    .visualUpdateThumbnailsForPage = Edr_Layout_updateThumbnailsForPage,
    .searchInit = Edr_Layout_searchInit,
    .searchStart = Edr_Layout_searchStart,
    .search = Edr_Layout_search,
    .searchStop = Edr_Layout_searchStop,
    .searchGetResultInfo = Edr_Layout_searchGetResultInfo,
    .searchSetCurrentListResult = Edr_Layout_searchSetCurrentListResult,
    .searchGetText = Edr_Layout_searchGetText,
    .searchInProgress = Edr_Layout_searchInProgress,
    .searchRestoreHighlight = Edr_Layout_searchRestoreHighlight,
    .changeSetInitialise = Edr_ChangeSet_initialise,
    .changeSetFinalise = Edr_ChangeSet_finalise,
    .changeSetStartTransaction = Edr_ChangeSet_startTransaction,
    .changeSetStopTransaction = Edr_ChangeSet_stopTransaction,
    .changeSetCancelTransaction = Edr_ChangeSet_cancelTransaction,
    .changeSetInsertObject = Edr_ChangeSet_Tree_insertObject,
    .changeSetDeleteObject = Edr_ChangeSet_Tree_deleteObject,
    .changeSetReplaceText = Edr_ChangeSet_Tree_replaceText,
    .changeSetIsTransactionStarted = Edr_ChangeSet_isTransactionStarted,
    .changeSetAddTransaction = Edr_ChangeSet_addTransaction,
    .changeSetSetStyle = Edr_ChangeSet_Tree_setStyle,
    .selDestroy = Edr_Sel_destroy,
    .selGet = Edr_Sel_get,
    .selFirstObject = Edr_Sel_firstObject,
    .selLastObject = Edr_Sel_lastObject,
    .selGetLimits = Edr_Sel_getLimits,
    .selGetCapabilities = Edr_Sel_getCapabilities,
    .selRestoreHighlight = Edr_Sel_restoreHighlight,
    .selInternalIsCaret = Edr_Sel_Internal_isCaret,
    .selSelect = Edr_Sel_select,
    .selPasteRequiresPosition = Edr_Sel_pasteRequiresPosition,
    .selPasteClip = Edr_Sel_pasteClip,
    .selFirstHandle = Edr_Sel_firstHandle,
    .selForeachObject = Edr_Sel_foreachObject,
    .selClear = Edr_Sel_clear,
    .selUpdateGroupStyleProp = Edr_Sel_updateGroupStyleProp,
    .selInsertPicture = Edr_Sel_insertPicture,
    .selAddImageToSlideFromUrl = Edr_Sel_addImageToSlideFromUrl,
    .drawingInfoDestroy = Edr_DrawingInfo_destroy,
    .drawingFinaliseObj = Edr_Drawing_finaliseObj,
    .drawingAssignShapeId = Edr_Drawing_assignShapeId,
    .drawingShapeTypeAdded = Edr_Drawing_shapeTypeAdded,
    .drawingSetShapeDefaults = Edr_Drawing_setShapeDefaults,
    .validateAutoshapeType = Escher_validateAutoshapeType,
    .compactTableDestroy = CompactTable_destroy,
    .compactTableDump = CompactTable_dump,
    .compactTableRecalculate = CompactTable_recalculate,
    .appendSheetText = CompactTable_appendText,
    .workbookRetrieveLocked = CompactTable_Workbook_retrieveFromEdrLocked,
    .workbookEditCallbacks = Edr_Table_workbookEditCallbacks,
    .workbookTakeDeletedStrings = CompactTable_Workbook_takeDeletedStrings,
    .workbookRestoreDeletedStrings = CompactTable_Workbook_restoreDeletedStrings,
    .compactPathSetBoxes = CompactPath_setBBoxes,
    .compactPathCompare = CompactPath_cmp,
    .pdfExport = PdfExport_export,
};

// The definition promised by the extern declaration above. The rows isChart, startExtract and
// sheetName go to the local functions of this namespace, and the rest straight to the layout,
// drawing and sheet code. Cursors made by startExtract keep pointing here even after the slot is
// cleared, which works because the table is static.
const Layout_Hooks LayoutHooks = {
    .compactTable = LayoutObject_CompactTable,
    .sheetCells = LayoutObject_SheetCells,
    .processCompactTable = Layout_processCompactTable,
    .isChart = isChart,
    .processChart = Layout_Chart_process,
    .processDrawing = Layout_Drawing_process,
    .sheetNextPageRow = Layout_SheetCells_nextPageRow,
    .sheetPageAt = Layout_SheetCells_pageAt,
    .sheetPageAfter = Layout_SheetCells_pageAfter,
    .sheetLayOutPage = Layout_SheetCells_layOutPage,
    .sheetPageRows = Layout_SheetCells_pageRows,
    .sheetCellBox = Layout_SheetCells_cellBox,
    .sheetUsedBox = Layout_SheetCells_usedBox,
    .startExtract = startExtract,
    .gotoText = Layout_CompactTable_gotoText,
    .firstCellOfRow = Layout_CompactTable_firstCellOfRow,
    .extractText = Layout_CompactTable_extractText,
    .finishExtract = Layout_CompactTable_finishExtract,
    .cellAddress = Layout_CompactTable_cellAddress,
    .sheetName = sheetName,
    .columnName = SSheet_Utils_getColumnRefString,
};

} // namespace

// Stores two addresses, allocates nothing and can't report failure, so a repeated call leaves the
// same state. It has to run before Edr_initialise, so that the hooks are already in place while
// the document model comes up.
void DocumentHooks_install(Kelda_Context *ctx) {
  Edr_slot(ctx)->edrHooks = &EdrHooks;
  Layout_slot(ctx)->layoutHooks = &LayoutHooks;
}

// Clears both slots and frees nothing. It belongs after Edr_finalise, because tearing the model
// down may still go through the tables; the failed start of the model uses it too.
void DocumentHooks_remove(Kelda_Context *ctx) {
  Edr_slot(ctx)->edrHooks = nullptr;
  Layout_slot(ctx)->layoutHooks = nullptr;
}
