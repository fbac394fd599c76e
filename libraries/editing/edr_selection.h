// Selections: what part of a document the user is working on, and the
// editing operations that start from it.
//
// A selection record (Edr_Sel) owns a kind block (Edr_Sel_VTable): the
// kind's table of operations with its private data. The text kind
// (edr_sel_text.h) is built here; a slot a kind leaves null is an
// operation it does not support. A document holds two selections in its
// visual record: the current one and the dragged one (the source of a
// drag-and-drop move). Every reader gets its own copy (Edr_Sel_get).
//
// The public operations copy the current selection, drive its kind and,
// for changes, run inside a change transaction (edr_changeset.h) that they
// close on success and cancel on failure. Copied content travels through
// snippet documents (edr_snippet.h).
//
// Locks: readers of the current selection take the document read lock and
// then the visual-data read lock; Edr_Sel_set takes the document write
// lock; functions with Internal in their names run under the caller's.
// Selection records never take a lock to be copied or destroyed.
#pragma once

#include <stdint.h>

#include "libraries/edr/edr_hooks.h"
#include "libraries/edr/loading/edr_translation.h"
#include "libraries/rasteriser/box.h"

struct Edr;
struct Edr_Object;
struct Edr_StyleRule;
struct Edr_Layout_Page;
struct Edr_VisualData;
struct BoxList;
typedef struct Edr_Layout_StaticObject Edr_Layout_StaticObject;

typedef struct Edr_Sel Edr_Sel;
typedef struct Edr_Sel_VTable Edr_Sel_VTable;

// Calls back for each selected object; a non-zero result or *stop ends the
// walk.
typedef Edr_SelObjFn Edr_Sel_ObjFn;

// Added to a populateBoxList mode: the part holds the selection's start or end.
enum { Edr_Sel_HoldsStart = 4, Edr_Sel_HoldsEnd = 8 };

// A kind's operations (every one receives the document first, except
// equals and createVTable) and its private data.
struct Edr_Sel_VTable {
  struct Edr_Object *(*firstObject)(struct Edr *doc, Edr_Sel_VTable *vt);
  struct Edr_Object *(*lastObject)(struct Edr *doc, Edr_Sel_VTable *vt);
  int (*foreach)(struct Edr *doc, Edr_Sel_VTable *vt, Edr_Sel_ObjFn fn, void *data);
  int (*reset)(struct Edr *doc, Edr_Sel_VTable *vt, struct Edr_Object *obj, int32_t offset, int after,
               const Point *point, int mode, Edr_Sel **out);
  int (*copyToSnippet)(struct Edr *doc, Edr_Sel_VTable *vt, struct Edr *snippet, struct Edr_Object *section);
  int (*pasteFromSnippet)(struct Edr *doc, Edr_Sel **sel, Edr_Sel_VTable *vt, struct Edr *source,
                          struct Edr_Object *sourceObj, int flags);
  int (*pasteFromSnippetAtPosition)(struct Edr *doc, Edr_Sel **sel, Edr_Sel_VTable *vt, struct Edr *snippet,
                                    struct Edr_Object *section, int32_t page, int one, int32_t x, int32_t y,
                                    Edr_Sel *dragged, int *taken);
  int (*normalise)(struct Edr *doc, Edr_Sel_VTable *vt);
  int (*setStyle)(struct Edr *doc, Edr_Sel_VTable *vt, const uint16_t *css);
  int (*getStyleRule)(struct Edr *doc, Edr_Sel_VTable *vt, struct Edr_Object *obj, struct Edr_StyleRule **rule);
  int (*setHoldingRule)(struct Edr *doc, Edr_Sel_VTable *vt, struct Edr_StyleRule *rule);
  int (*getShapeStyle)(struct Edr *doc, Edr_Sel_VTable *vt, uint16_t **style);
  int (*getCells)(struct Edr *doc, Edr_Sel_VTable *vt, struct Edr_Object **table, void *start, void *end);
  int (*getTableColumnRow)(struct Edr *doc, Edr_Sel_VTable *vt, struct Edr_Object **table, int32_t *firstColumn,
                           int32_t *firstRow, int32_t *lastColumn, int32_t *lastRow);
  int (*getCellFormat)(struct Edr *doc, Edr_Sel_VTable *vt, void *format);
  int (*setCellFormat)(struct Edr *doc, Edr_Sel_VTable *vt, void *format);
  int (*getAsText)(struct Edr *doc, Edr_Sel_VTable *vt, uint16_t **text);
  int (*setText)(struct Edr *doc, Edr_Sel_VTable *vt, const uint16_t *text);
  int (*getCellText)(struct Edr *doc, Edr_Sel_VTable *vt, int32_t row, int32_t column, uint16_t **text);
  int (*setCellText)(struct Edr *doc, Edr_Sel_VTable *vt, intptr_t a, intptr_t b, const uint16_t *text);
  int (*setPosition)(struct Edr *doc, Edr_Sel_VTable *vt, int32_t x, int32_t y);
  int (*setDimensions)(struct Edr *doc, Edr_Sel_VTable *vt, int32_t width, int32_t height);
  int (*setBounds)(struct Edr *doc, Edr_Sel_VTable *vt, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
  int (*copy)(struct Edr *doc, Edr_Sel_VTable *vt, Edr_Sel_VTable **out);
  int (*erase)(struct Edr *doc, Edr_Sel_VTable **vt);
  int (*destroy)(struct Edr *doc, Edr_Sel_VTable *vt);
  int (*equals)(Edr_Sel_VTable *a, Edr_Sel_VTable *b);
  int (*isEmpty)(struct Edr *doc, Edr_Sel_VTable *vt);
  int (*intersects)(struct Edr *doc, Edr_Sel_VTable *vt, Edr_Sel_VTable *other, int *flag);
  int (*getCapabilities)(struct Edr *doc, Edr_Sel_VTable *vt, uint32_t *bits);
  int (*move)(struct Edr *doc, Edr_Sel_VTable *vt, int a, int b, int c);
  // The part of the selection a laid-out object shows, in the object's own
  // space (before its offset dx, dy); mode 0 the whole object, 1 the box
  // from start to end, 2 none of it; with Edr_Sel_HoldsStart and
  // Edr_Sel_HoldsEnd added when that part holds the selection's start or
  // end (a header's text is laid out on every page: each copy holds both).
  int (*populateBoxList)(struct Edr *doc, Edr_Sel_VTable *vt, Edr_Layout_StaticObject *laidOut, Point *start,
                         Point *end, int *mode);
  int (*generateTextSelection)(struct Edr *doc, Edr_Sel_VTable *vt, Edr_Sel *sel, Edr_Sel **out);
  int (*createVTable)(Edr_Sel_VTable *tmpl, Edr_Sel_VTable **out);
  void *data; // the kind's private data
};

// The selection record.
struct Edr_Sel {
  intptr_t hidden;        // 1 while the highlight is withdrawn
  Edr_Sel_VTable *vt;     // owned; null makes an inert record
  intptr_t chainMode;     // 0 plain, 1 chained to next, 2 a shape selection
  Edr_Sel *next;          // owned (chained mode)
};

// Edr_EditObjData, what the editing hooks say of an object, is declared
// with the hooks in edr_translation.h.

/* ---- records ---------------------------------------------------------------------------- */

// A new record owning vt; on failure vt is destroyed and 1 returned.
int Edr_Sel_createVT(struct Edr *doc, Edr_Sel_VTable *vt, Edr_Sel **out);
// A copy of sel (null gives null and 0); hidden, chain mode and next are
// not copied.
int Edr_Sel_copy(struct Edr *doc, Edr_Sel *sel, Edr_Sel **out);
// Destroys sel with its chain; null allowed.
void Edr_Sel_destroy(struct Edr *doc, Edr_Sel *sel);
// A copy of the current selection, or null and 0.
int Edr_Sel_get(struct Edr *doc, Edr_Sel **out);
// Makes sel (may be null) the current selection, ownership passing on
// success; records the change in an open transaction.
int Edr_Sel_set(struct Edr *doc, Edr_Sel *sel);
// As Edr_Sel_set under the caller's write lock, without recording.
void Edr_Sel_Internal_set(struct Edr *doc, Edr_Sel *sel);
int Edr_Sel_exists(struct Edr *doc);
int Edr_Sel_isCaret(struct Edr *doc);
int Edr_Sel_Internal_isCaret(struct Edr *doc);
struct Edr_Object *Edr_Sel_firstObject(struct Edr *doc, Edr_Sel *sel);
struct Edr_Object *Edr_Sel_lastObject(struct Edr *doc, Edr_Sel *sel);
// The first object, claimed for the caller, or null and 0.
int Edr_Sel_firstHandle(struct Edr *doc, Edr_Sel *sel, struct Edr_Object **out);
int Edr_Sel_foreachObject(struct Edr *doc, Edr_Sel *sel, Edr_Sel_ObjFn fn, void *data);
int Edr_Sel_equal(struct Edr *doc, Edr_Sel *a, Edr_Sel *b);
int Edr_Sel_intersects(struct Edr *doc, Edr_Sel *a, Edr_Sel *b, int *flag);
int Edr_Sel_pasteRequiresPosition(Edr_Sel *sel);
// Hides (0) or shows the current selection's highlight.
int Edr_Sel_show(struct Edr *doc, int show);
// Draws the highlight again after pages were rebuilt (page request -1: each
// object's own page).
int Edr_Sel_restoreHighlight(struct Edr *doc, int pageRequest);
// Hides the highlight and sets no selection.
int Edr_Sel_clear(struct Edr *doc);
int Edr_Sel_getCapabilities(struct Edr *doc, uint32_t *bits);
// The selection's handles on page (section, page): whether each was found,
// the start and end handle points, the attach point, the bounds; flags 4
// chained, 2 a caret.
int Edr_Sel_getLimits(struct Edr *doc, int32_t section, int32_t page, int *hasStart, int *hasEnd, Point *start,
                      Point *end, Point *attach, BoundingBox *bounds, uint32_t *flags);

int Edr_EditObjData_initialise(struct Edr *doc, struct Edr_Object *obj, Edr_EditObjData *data);
void Edr_EditObjData_finalise(struct Edr *doc, Edr_EditObjData *data);
// Asks the document's editing hooks whether obj may be edited, filling
// data; 1554 without hooks.
int isValidForEditOperation(struct Edr *doc, struct Edr_Object *obj, Edr_EditObjData *data, int *valid);

/* ---- the show walk -------------------------------------------------------------------- */

typedef struct Edr_Sel_ShowData Edr_Sel_ShowData;
// Called per page: (document, page base, box list, visual data, is-caret,
// first page, last page, user data).
typedef int (*Edr_Sel_PageFn)(struct Edr *doc, struct Edr_Layout_Page *page, struct BoxList *boxes,
                              struct Edr_VisualData *visualData, int caret, int firstPage, int lastPage,
                              void *data);
int Edr_Sel_initialiseSelectionShowData(struct Edr *doc, Edr_Sel *sel, int pageRequest, Edr_Sel_ShowData **out);
int Edr_Sel_enumerateSelectionShowData(Edr_Sel_ShowData *show, Edr_Sel_PageFn fn, void *data);
void Edr_Sel_finaliseSelectionShowData(Edr_Sel_ShowData *show);

/* ---- operations on the current selection ------------------------------------------------ */

// Select modes: Edr_Sel_Mode_* (edr_hooks.h).

// Makes and (when show) shows a new selection at obj; 8 for a null
// document or object, 1558 when obj may not be edited.
int Edr_Sel_select(struct Edr *doc, struct Edr_Object *obj, int32_t start, int32_t end, const Point *point,
                   int show, int mode);
int Edr_Sel_adjustSelection(struct Edr *doc, int a, int b, int c, int show);
int Edr_Sel_normalise(struct Edr *doc);
int Edr_Sel_deleteSelection(struct Edr *doc);
// Copy flags: 1 cut, 2 drag (the copied selection becomes the dragged one).
int Edr_Sel_copySelection(struct Edr *doc, struct Edr **snippet, int flags);
// Paste flags: 1 move (delete the dragged selection after), 2 plain text.
int Edr_Sel_pasteClip(struct Edr *doc, struct Edr *snippet, int flags, int32_t page, int32_t x, int32_t y,
                      int *pasted);
int Edr_Sel_insertPicture(struct Edr *doc, struct Edr_Object *picture);
// Presentations only; 9 for any other document (the shape kind adds it).
struct Url;
int Edr_Sel_addImageToSlideFromUrl(struct Edr *doc, const struct Url *url, int32_t height, int32_t width,
                                   int32_t slide);

int Edr_Sel_getAsText(struct Edr *doc, uint16_t **text);
int Edr_Sel_getStyleRule(struct Edr *doc, struct Edr_Object *obj, struct Edr_StyleRule **rule);
// Replaces the selected content by text, leaving a caret after it; 19
// (Error_NotFound) when the document has no selection or caret.
int Edr_Sel_setText(struct Edr *doc, const uint16_t *text);
int Edr_Sel_setStyle(struct Edr *doc, const uint16_t *css);
int Edr_Sel_setDimensions(struct Edr *doc, int32_t width, int32_t height);
int Edr_Sel_setBounds(struct Edr *doc, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
int Edr_Sel_setPosition(struct Edr *doc, int32_t x, int32_t y);
int Edr_Sel_isEditable(struct Edr *doc, int *editable);
// Applies rule to obj's group (or holds it at the caret when obj is null);
// always consumes *rule.
int Edr_Sel_Internal_setStyleRule(struct Edr *doc, struct Edr_Object *obj, struct Edr_StyleRule **rule);

struct Edr_Style_Property;
// The style query: *style names what is wanted and receives the answer in
// its place (Edr_Sel_getStyle's table); 16 for null arguments, 19 without
// the CSS functions.
int Edr_Sel_getStyle(struct Edr *doc, uint16_t **style);
// The listed properties of the first selected object's own and its
// parent's rules gathered into a new rule; 8 unless 1 <= count <= 173.
int Edr_Sel_getParticularStyles(struct Edr *doc, const int32_t *ids, int count, struct Edr_StyleRule **rule);
int Edr_Sel_getTableColumnRow(struct Edr *doc, struct Edr_Object **table, int32_t *firstColumn, int32_t *firstRow,
                              int32_t *lastColumn, int32_t *lastRow);
int Edr_Sel_getFormat(struct Edr *doc, void *format);
int Edr_Sel_setFormat(struct Edr *doc, void *format);
int Edr_Sel_getIndentationLevel(struct Edr *doc, int32_t *current, int32_t *maximum);
int Edr_Sel_setIndentationLevel(struct Edr *doc, int level);
// The two words of address go to the kind's setCellText; 9 without it.
int Edr_Sel_setCellText(struct Edr *doc, const intptr_t address[2], const uint16_t *text);
// Makes a cell selection of the table from start to end (cell addresses)
// current and shows it.
int Edr_Sel_setTableColumnRow(struct Edr *doc, struct Edr_Object *table, const void *start, const void *end);
// Adds (or, with remove set, removes) properties of obj's own rule and
// hands the changed rule to the editing hooks.
int Edr_Sel_updateGroupStyleProp(struct Edr *doc, const struct Edr_Style_Property *properties, int count,
                                 struct Edr_Object *obj, int remove);
// Pictures placed on slides: edr_sel_shape.h.
