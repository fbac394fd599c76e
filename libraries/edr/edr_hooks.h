// The document model's hooks into the subsystems above it.
//
// The document model sits below layout, the document view, editing, the
// drawing and chart code, the sheets and the exporters, yet a document
// keeps a layout context and visual data that layout and the view make,
// its manager drives layout over its pages and its search runs the view's,
// it keeps an undo history and a selection that editing makes, records its
// primitive edits into that history, hands drawing and sheet objects back
// to their code when they go, and exports through the PDF writer. The
// document view and layout reach the selection too. The start list fills this table in the engine context
// (Edr_Slot::edrHooks) when it starts the document model and clears it
// when it stops. A null table means none of those parts is present: a
// document then keeps no history or selection, records nothing, frees no
// drawing or sheet data (none can have been made) and cannot export.
#pragma once

#include <stdint.h>

#include "libraries/edr/edr_slot.h"
#include "libraries/edr/events/edr_change.h"
#include "libraries/edr/loading/edr_search_result.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/rasteriser/box.h"

struct Edr;
struct Edr_Object;
typedef struct Edr_Sel Edr_Sel;
typedef struct CompactTable CompactTable;
typedef struct CompactTable_Workbook CompactTable_Workbook;
typedef struct CompactTable_DeletedString CompactTable_DeletedString;
struct Url;
struct Font_Object;
struct Layout_Context;
struct Edr_VisualData;
struct Edr_Layout_StaticObject;
struct Edr_DocManager_LayoutFns;
struct Edr_DocumentEditCallbacks;
struct Edr_Style_Property;
struct Edr_StyleRule;

// fn(doc, obj, laid-out object, box, data, position flags, &stop) for every
// focusable laid-out object of the document family; position flags 5 for a
// focused object, 4 after it, 0 before. First non-zero result or error.
typedef int (*Edr_FocusableAreaFn)(struct Edr *doc, struct Edr_Object *obj,
                                   struct Edr_Layout_StaticObject *area, const BoundingBox *box,
                                   void *data, int position, int *stop);

// Receives a sheet's text (appendSheetText): texts with their length, and
// line breaks; a non-zero result stops the walk and is returned.
typedef int (*Edr_SheetTextFn)(void *writer, const uint16_t *text, int32_t length);
typedef int (*Edr_SheetBreakFn)(void *writer);

// Edr_exportAs without the exporter: the exporter's own "not available".
// A selection call without editing: its "no such operation". Layout's
// "the page does not exist", also where nothing lays the document out.
enum { Edr_Hooks_Error_NoExport = 769, Edr_Hooks_Error_NoEditing = 9, Edr_Hooks_Error_NoSuchPage = 4097 };

// Error codes of editing (the block of error.h's Error_Edr).
enum {
  Error_Edit_NotSupported = 9, // [unsupported] the selection's kind has no such operation
  Error_Edit_NoDocument = 1536,
  Error_Edit_NoTable = 1537,
  Error_Edit_NotTable = 1543,
  Error_Edit_NoParent = 1544,
  Error_Edit_NoCallbacks = 1554,
  Error_Edit_NotEditable = 1558,
  Error_Edit_NotLaidOut = 1559,
  Error_Edit_NoRoom = 1574
};

// fn(doc, obj, &stop, data) for each selected object (selForeachObject,
// Edr_Sel_foreachObject's Edr_Sel_ObjFn).
typedef int (*Edr_SelObjFn)(struct Edr *doc, struct Edr_Object *obj, int *stop, void *data);

// Select modes (selSelect, Edr_Sel_select).
enum {
  Edr_Sel_Mode_Character = 0,
  Edr_Sel_Mode_Word = 1,
  Edr_Sel_Mode_Caret = 2,
  Edr_Sel_Mode_Auto = 3,
  Edr_Sel_Mode_Default = 4,
  Edr_Sel_Mode_DragHandle = 5,      // the handle the user grabbed (start first)
  Edr_Sel_Mode_DragOtherHandle = 6, // the other handle
  Edr_Sel_Mode_MoveStart = 7,
  Edr_Sel_Mode_MoveEnd = 8
};

struct Edr_Hooks {
  // Filled by layout (libraries/layout): a document's layout context and
  // its pages.
  int (*layoutInitialiseDoc)(struct Layout_Context **context);
  void (*layoutFinaliseDoc)(struct Layout_Context *context);
  void (*layoutObjDataDestroy)(void *data);
  // Takes an embedded font the document lets go: text laid out with it may
  // be being drawn, so layout destroys it once nothing uses it. 0 when
  // taken; else the caller destroys it.
  int (*layoutRemoveFont)(struct Layout_Context *context, struct Font_Embedded *font, Kelda_Context *ctx);
  const struct Edr_DocManager_LayoutFns *layout; // what the document manager drives
  int (*layoutCountPages)(struct Edr *doc, int32_t *count);
  int (*layoutGetPageBox)(struct Edr *doc, int32_t section, int32_t page, BoundingBox *box);
  int (*layoutGetDocumentSize)(struct Edr *doc, int32_t section, int32_t page, float *height, float *width);
  void (*layoutDestroyRenderBuffer)(Kelda_Context *ctx);

  // Filled by the document view (libraries/docview; the object update queue
  // by layout): visual data, laid-out objects, focus and thumbnails.
  // Visual data for doc (its document set).
  int (*visualCreate)(Kelda_Context *ctx, struct Edr *doc, struct Edr_VisualData **visualData);
  void (*visualDestroy)(Kelda_Context *ctx, struct Edr_VisualData *visualData);
  void (*visualClearFocus)(struct Edr *doc, struct Edr_VisualData *visualData);
  void (*visualIncrementUpdateId)(struct Edr *doc);
  // The section and page of the laid-out page that shows obj.
  int (*visualPageOfObject)(struct Edr *doc, struct Edr_Object *obj, int32_t *section, int32_t *page);
  int (*visualObjectBox)(struct Edr *doc, struct Edr_Object *obj, BoundingBox *box, int32_t *pageIndex);
  int (*visualFocusBox)(struct Edr *doc, int32_t *pageIndex, BoundingBox *box, struct Edr **focusDoc,
                        struct Edr_Object **obj, void **area, int *strength);
  int (*visualQueueObjectUpdate)(Kelda_Context *ctx, struct Edr *doc, struct Edr_Object *obj, void *w1,
                                 void *w2, int mode, int flag);
  int (*visualTraverseFocusableAreas)(struct Edr *doc, Edr_FocusableAreaFn fn, int32_t pageIndex, void *data);
  int (*visualUpdateThumbnailsForPage)(struct Edr *doc, int32_t page);

  // Filled by the document view: its text search (Edr_Layout_search*).
  int (*searchInit)(Kelda_Context *ctx);
  int (*searchStart)(struct Edr *doc, const uint16_t *text, int32_t page, int32_t x, int32_t y,
                     int32_t smallest, int32_t largest, uint32_t flags);
  int (*search)(struct Edr *doc, int direction, void *user, Layout_SearchResultFn result,
                Layout_SearchClaimFn claim, Layout_SearchReleaseFn release);
  void (*searchStop)(struct Edr *doc);
  int (*searchGetResultInfo)(struct Edr *doc, int32_t id, struct Layout_SearchResultInfo *info);
  int (*searchSetCurrentListResult)(struct Edr *doc, int32_t id);
  int (*searchGetText)(struct Edr *doc, int32_t id, int32_t before, int32_t after, uint16_t **text,
                       int32_t *offset);
  // Whether a search session is open, and its hits drawn again once a pass
  // has laid the pages out anew (the manager calls these; either may be
  // null).
  int (*searchInProgress)(struct Edr *doc);
  void (*searchRestoreHighlight)(struct Edr *doc);

  // Filled by editing (libraries/editing): the undo history (Edr_ChangeSet_*).
  int (*changeSetInitialise)(struct Edr *doc);
  void (*changeSetFinalise)(struct Edr *doc);
  int (*changeSetStartTransaction)(struct Edr *doc);
  void (*changeSetStopTransaction)(struct Edr *doc);
  void (*changeSetCancelTransaction)(struct Edr *doc);
  int (*changeSetInsertObject)(struct Edr *doc, struct Edr_Object *target, int position, struct Edr_Object *first,
                               struct Edr_Object *last, int isNew);
  int (*changeSetDeleteObject)(struct Edr *doc, struct Edr_Object *obj);
  int (*changeSetReplaceText)(struct Edr *doc, struct Edr_Object *obj, const uint16_t *buffer, int length);
  // The readers' own changes: the open transactions' depth, a change of a
  // reader's kind (edr_change.h) and an object's own style rule about to
  // become rule (Edr_ChangeSet_isTransactionStarted, addTransaction,
  // Tree_setStyle).
  int (*changeSetIsTransactionStarted)(struct Edr *doc);
  int (*changeSetAddTransaction)(struct Edr *doc, struct Edr_ChangeSet_Change change);
  int (*changeSetSetStyle)(struct Edr *doc, struct Edr_Object *obj, const struct Edr_StyleRule *rule);

  // Filled by editing: the selection (Edr_Sel_*).
  void (*selDestroy)(struct Edr *doc, struct Edr_Sel *sel);
  int (*selGet)(struct Edr *doc, struct Edr_Sel **out);
  struct Edr_Object *(*selFirstObject)(struct Edr *doc, struct Edr_Sel *sel);
  struct Edr_Object *(*selLastObject)(struct Edr *doc, struct Edr_Sel *sel);
  int (*selGetLimits)(struct Edr *doc, int32_t section, int32_t page, int *hasStart, int *hasEnd, Point *start,
                      Point *end, Point *attach, BoundingBox *bounds, uint32_t *flags);
  int (*selGetCapabilities)(struct Edr *doc, uint32_t *bits);
  int (*selRestoreHighlight)(struct Edr *doc, int pageRequest);
  int (*selInternalIsCaret)(struct Edr *doc);
  int (*selSelect)(struct Edr *doc, struct Edr_Object *obj, int32_t start, int32_t end, const Point *point,
                   int show, int mode);
  int (*selPasteRequiresPosition)(struct Edr_Sel *sel);
  int (*selPasteClip)(struct Edr *doc, struct Edr *snippet, int flags, int32_t page, int32_t x, int32_t y,
                      int *pasted);
  // What the readers' editing calls of the selection (Edr_Sel_firstHandle,
  // foreachObject, clear, updateGroupStyleProp, insertPicture,
  // addImageToSlideFromUrl).
  int (*selFirstHandle)(struct Edr *doc, struct Edr_Sel *sel, struct Edr_Object **out);
  int (*selForeachObject)(struct Edr *doc, struct Edr_Sel *sel, Edr_SelObjFn fn, void *data);
  int (*selClear)(struct Edr *doc);
  int (*selUpdateGroupStyleProp)(struct Edr *doc, const struct Edr_Style_Property *properties, int count,
                                 struct Edr_Object *obj, int remove);
  int (*selInsertPicture)(struct Edr *doc, struct Edr_Object *picture);
  int (*selAddImageToSlideFromUrl)(struct Edr *doc, const struct Url *url, int32_t height, int32_t width,
                                   int32_t slide);

  // Filled by the drawing library (libraries/drawing): drawings and autoshapes.
  void (*drawingInfoDestroy)(struct Edr *doc);
  void (*drawingFinaliseObj)(struct Edr *doc, struct Edr_Object *object);
  int (*drawingAssignShapeId)(struct Edr *doc, struct Edr_Object *drawing, struct Edr_Object *shape);
  int (*drawingShapeTypeAdded)(struct Edr *doc);
  int (*drawingSetShapeDefaults)(struct Edr *doc, struct Edr_Object *group);
  int (*validateAutoshapeType)(const char *name, int drawingml);

  // Filled by the sheets (libraries/excel; the workbook's changes and edit
  // callbacks by libraries/editing): the cell table a compact-table object
  // owns and the workbook.
  void (*compactTableDestroy)(struct CompactTable *table);
  void (*compactTableDump)(int stream, struct CompactTable *table);
  int (*compactTableRecalculate)(struct CompactTable *table);
  // The sheet's name, then each row's cell texts, each row ending with a
  // line break.
  int (*appendSheetText)(const struct CompactTable *table, Edr_SheetTextFn text, Edr_SheetBreakFn lineBreak,
                         void *writer);
  struct CompactTable_Workbook *(*workbookRetrieveLocked)(struct Edr *doc);
  // The edit callbacks the sheet readers give a workbook document
  // (Edr_Table_workbookEditCallbacks).
  const struct Edr_DocumentEditCallbacks *(*workbookEditCallbacks)(void);
  struct CompactTable_DeletedString *(*workbookTakeDeletedStrings)(struct CompactTable_Workbook *workbook);
  void (*workbookRestoreDeletedStrings)(struct CompactTable_Workbook *workbook,
                                        struct CompactTable_DeletedString *list);

  // Filled by the renderers (libraries/render): compact paths
  // (CompactPath_setBBoxes, CompactPath_cmp): the boxes of a
  // block's paths, and whether two blocks of count words differ (1) or not.
  int (*compactPathSetBoxes)(Kelda_Context *ctx, int32_t *words, int count, int32_t box[4]);
  int (*compactPathCompare)(const int32_t *a, const int32_t *b, int count);

  // Filled by the PDF export (libraries/export): PdfExport_export.
  int (*pdfExport)(struct Edr *doc, const struct Url *target, intptr_t mode, intptr_t pageList,
                   intptr_t pageCount);
};

// The table of ctx, or null.
static inline const struct Edr_Hooks *Edr_hooksOf(const Kelda_Context *ctx) {
  return ctx != nullptr ? Edr_slot(ctx)->edrHooks : nullptr;
}
// The table of doc's engine, or null (also for a null document).
const struct Edr_Hooks *Edr_hooksOfDocument(const struct Edr *doc);
