// A document's visual data: the screen-side record that belongs to its
// laid-out pages rather than to the document tree. It holds the page list,
// the focus (object, area, strength, page and outline box, guarded by the
// focus lock), the colours and widths of focus, search, selection and caret
// highlights read from the engine's properties, the thumbnail window and
// the update id that tells readers whether the layout changed under them.
//
// Lock order: document lock, visual-data lock, focus lock. The focus lock is
// also every layout container's decoration lock; it is held only while
// fields are copied or stored, never across a call out. Focus events are
// sent after the visual-data lock is released.
#pragma once

#include <stdint.h>

#include "libraries/platform/alien_types.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/edr/tree/edr_visual_data.h"
#include "libraries/rasteriser/box.h"

struct Edr;
struct Edr_Object;
struct Edr_Layout_Page;
struct Url;

// Outline margin around a focused object, in document units.
enum { Edr_Visual_FocusMargin = 1820 };
// Internal result of focusing: nothing to draw.
enum { Edr_Visual_NothingToDraw = 0x1008 };

/* ---- the record ------------------------------------------------------------------- */

// 0 and a new record; 1 (no memory) or the mutex's error with *visualData null.
int Edr_createVisualData(Kelda_Context *ctx, Edr_VisualData **visualData);
// Null allowed; destroys the page list too.
void Edr_destroyVisualData(Kelda_Context *ctx, Edr_VisualData *visualData);
// Raises the update id of doc's visual data (nothing when it has none).
void Edr_Visual_incrementUpdateId(struct Edr *doc);
uint32_t Edr_Visual_getUpdateId(struct Edr *doc);
// Releases the visual data's reference to the focused object.
void Edr_Visual_internal_clearFocus(struct Edr *doc, Edr_VisualData *visualData);

// The property callback: rereads every colour and thumbnail key.
int selectionHighlightPropertiesCallback(Kelda_Context *ctx, void *data, const char *key, int type);

/* ---- focus -------------------------------------------------------------------------- */

// Moves the focus to obj (null: none) through area with strength. 0 or the
// error of an event; nothing changes in a root document.
int Edr_Focus_set(struct Edr *doc, struct Edr_Object *obj, void *area, int strength);
int Edr_Focus_remove(struct Edr *doc);
// Redraws the current focus after relayout; no events.
int Edr_Focus_reapply(struct Edr *doc);
// This document's own focus: *obj claimed (null when none). 0.
int Edr_Focus_get(struct Edr *doc, struct Edr_Object **obj, void **area, int *strength);
// The innermost focus, following focused frames; every out optional. *focusDoc
// gets a new reference, *obj a claimed handle; the box is moved into doc's
// coordinates. 0.
int Edr_Focus_getEdr(struct Edr *doc, int32_t *pageIndex, BoundingBox *box, struct Edr **focusDoc,
                     struct Edr_Object **obj, void **area, int *strength);
// As Edr_Focus_getEdr with the outline margin taken off the box.
int Edr_Focus_getEdrNoHighlight(struct Edr *doc, int32_t *pageIndex, BoundingBox *box,
                                struct Edr **focusDoc, struct Edr_Object **obj, void **area,
                                int *strength);
void Edr_Focus_currentBoundingBox(struct Edr *doc, struct Edr **focusDoc, int32_t *pageIndex,
                                  BoundingBox *box);
int Edr_Focus_getStrength(struct Edr *doc);
int Edr_Focus_setStrength(struct Edr *doc, int strength);
int Edr_Focus_anyActive(struct Edr *doc);
int Edr_Focus_isFocus(struct Edr *doc, struct Edr_Object *obj, void *area);
// Dispatches a fourteen-word event record on the innermost focused object.
int Edr_Focus_sendEvent(struct Edr *doc, const int32_t event[14]);
// The same with pointer-sized words, for events that carry a pointer (a
// text).
int Edr_Focus_sendEventWords(struct Edr *doc, const intptr_t event[14]);
// Box of obj's laid-out representation; {0,0,0,0} and page -1 when none.
int Edr_Layout_getObjBox(struct Edr *doc, struct Edr_Object *obj, BoundingBox *box,
                         int32_t *pageIndex);
// Applies (check 0) or only checks (check 1) a focus highlight for obj;
// *box (optional) gets the outline's bounds. 0, 4104 or an error.
int Layout_Focus_addHighlight(struct Edr *doc, Edr_VisualData *visualData, struct Edr_Object *obj,
                              void *area, int strength, BoundingBox *box, int check);
// 0 when obj can hold the focus (drawable); 4104 when nothing would be drawn.
int canSetFocus(struct Edr *doc, struct Edr_Object *obj, void *area);
// Focuses the id-th object of the focus order (Edr_Obj_findObjectById)
// with no area and strength 0; -1 does nothing.
void Edr_Focus_focusById(struct Edr *doc, int32_t id);
// *link = a copy of the innermost focused object's link (the caller
// destroys it), or null. 0 or an error.
int Edr_Focus_getUrl(struct Edr *doc, struct Url **link);

// Item kinds of Edr_Layout_getItemInfo.
enum { Edr_Item_Other = 0, Edr_Item_Focusable = 1, Edr_Item_Link = 2 };
// What obj is to the user: kind 2 a link (*link a new copy, resolved), 1
// another focusable item, 0 anything else; the focus number of its group
// and the group's manager type. Every out optional. 0, 1537 (no document or
// object) or the group lookup's error.
int Edr_Layout_getItemInfo(struct Edr *doc, struct Edr_Object *obj, int32_t *kind,
                           struct Url **link, int32_t *focusIndex, int32_t *managerType);
// Edr_Layout_getItemInfo for the innermost focused object (kind 0, no link
// and index -1 when nothing is focused); flags bit 0 when the focus is
// active (strength 2). 0 or an error.
int Edr_Focus_getInfo(struct Edr *doc, int32_t *kind, struct Url **link, int32_t *focusIndex,
                      uint32_t *flags);
