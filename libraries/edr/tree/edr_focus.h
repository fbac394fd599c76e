// Object-level services of the document: which group takes the input focus
// for an object and in what tab order, object activation and update requests
// turned into DOM events, recalculation of spreadsheet tables, and the
// lock-free accessors layout, rendering and the views read a document with.
//
// Focus follows the document engine's navigation mode: 0 ordinary (links,
// handlers, widgets), 1 images, 2 annotations. The focus itself is kept by
// the views; the document only sends focus and blur requests as events.
#pragma once

#include <stdint.h>

#include "libraries/edr/edr.h"

struct Ustrdict;
struct Edr_StyleData;
struct Edr_VisualData;
struct Layout_Context;

/* ---- focus ---------------------------------------------------------------------------------- */

// The group that takes the focus for obj, or null. No lock, no claim.
Edr_Obj Edr_findFocusableGroup(Edr *doc, Edr_Obj obj);
// 1 when obj itself can be focused. No lock.
int Edr_isFocusableObject(Edr *doc, Edr_Obj obj);
// Under the read lock: *group = the focusable group claimed, or null with 0;
// on a failed claim its error, *group untouched.
int Edr_Obj_findFocusableGroup(Edr *doc, Edr_Obj obj, Edr_Obj *group);
// 1 when the group may take the focus itself (never the root, never a
// non-group). No lock; Edr_Focus_mayReceiveFocus takes the read lock.
int Edr_Object_mayReceiveFocus(Edr *doc, Edr_Obj obj);
int Edr_Focus_mayReceiveFocus(Edr *doc, Edr_Obj obj);
// Stores index (0 when 0x8000 or above) as group's tab index; 0, 1 out of
// memory, 0x604 for a non-group. The caller holds the write lock.
int Edr_Focus_setTabIndex(Edr *doc, Edr_Obj group, int index);
int Edr_Focus_getTabIndex(Edr_Obj group);
// Sends a focus request for obj (claimed for the event; null allowed) or a
// blur request; the dispatch's result, or the claim's error.
int Edr_Focus_on(Edr *doc, Edr_Obj obj);
int Edr_Focus_blur(Edr *doc);
// Moves the focus from current to the next (previous) focusable group in
// tab order, wrapping round; 0x60B when there is none or current is not
// focusable.
int Edr_Focus_tabForward(Edr *doc, Edr_Obj current);
int Edr_Focus_tabBack(Edr *doc, Edr_Obj current);

/* ---- object events -------------------------------------------------------------------------- */

enum { Edr_ObjEvent_Words = 14 };

// Sends the DOM event whose first fourteen words are given, aimed at obj.
// When word 2 is 0 the event takes a reference to obj (and word 2 becomes
// 1). 0x60a when the document is dying, 0x601 for a finalised obj, else the
// dispatch's result (the reference is given back when it fails).
int Edr_Obj_activate(Edr *doc, Edr_Obj obj, const intptr_t event[Edr_ObjEvent_Words]);
// Edr_Obj_activate on the document's content object (released after):
// that result, or 0x601 when the document has no content object.
int Edr_activate(Edr *doc, const intptr_t event[Edr_ObjEvent_Words]);
// Asks for obj to be updated: {target, redraw, third word}. Without a
// target a request already pending for obj is not sent again.
int Edr_Obj_update(Edr *doc, Edr_Obj obj, const intptr_t request[3]);
int Edr_Obj_updateLayout(Edr *doc, Edr_Obj obj, const intptr_t request[3]);

/* ---- recalculation -------------------------------------------------------------------------- */

void Edr_recalculateNeeded(Edr *doc);
// When asked for, rebuilds every compact table of the tree, ending at the
// first failure (the flag stays set). 0 when not asked for. Caller's lock.
int Edr_recalculate(Edr *doc);

/* ---- accessors (no lock) -------------------------------------------------------------------- */

struct Ustrdict *Edr_Internal_getStringDictionary(Edr *doc);
struct Edr_StyleData *Edr_getDocStyleData(Edr *doc);
struct Edr_VisualData *Edr_getVisualData(Edr *doc, struct Edr_VisualData **data);
struct Layout_Context *Edr_getLayoutContext(Edr *doc);
int32_t Edr_Internal_docType(Edr *doc);
int Edr_Internal_isRootDocument(Edr *doc);
int Edr_Internal_isAutoDisplay(Edr *doc);
int Edr_isCompliantLayout(Edr *doc);
int Edr_Internal_getOnDemandLoading(Edr *doc);
void Edr_setDispmanRunning(Edr *doc, int flag);
// 1 when the document must keep a display list: a root or thumbnail
// document, one with display callbacks, or a nested one that is not
// temporary.
int Edr_requiresDisplayList(Edr *doc);
// Tells the parent's manager to lay out again; 0 without a live parent.
int Edr_notifyParentLayout(Edr *doc);
