// The document's text selection, in its least form: a document never holds
// a selection, so there is no caret and no highlight to restore, selecting
// makes nothing (it only records the last calls, so that callers can be
// checked), and every question about the selection is answered "none".
#pragma once

#include <stdint.h>

#include "libraries/rasteriser/box.h"

struct Edr;
struct Edr_Object;
typedef struct Edr_Selection Edr_Selection;

// 1 when the selection is a caret; always 0 in this form.
int Edr_Sel_Internal_isCaret(struct Edr *doc);
// Redraws the selection highlight in the current colours (page -1: every
// page); nothing to redraw in this form. 0.
int Edr_Sel_restoreHighlight(struct Edr *doc, int page);

// Selection modes: 0 a caret at (obj, offset), 6 extends the selection to it.
enum { Edr_Sel_Mode_Set = 0, Edr_Sel_Mode_Extend = 6 };
// Selects from obj (text offsets start to end) at the document point, by
// mode; textOffset and after are the hit's and may be updated. Null
// arguments other than doc and obj are allowed. In this form the call is
// only recorded (the last Edr_Sel_RecordSize are kept); 0.
int Edr_Sel_select(struct Edr *doc, struct Edr_Object *obj, int32_t start, int32_t end,
                   const Point *docPoint, int flag, int mode, int32_t *textOffset, int *after,
                   const Point *screenStart, uint32_t flags, const Point *screenEnd);
enum { Edr_Sel_RecordSize = 4 };
typedef struct Edr_Sel_Call {
  struct Edr *doc;
  struct Edr_Object *obj;
  int32_t offset; // the start offset
  int mode;
} Edr_Sel_Call;
// The recorded calls, oldest first; their count. Clears the record.
int Edr_Sel_takeRecordedCalls(Edr_Sel_Call calls[Edr_Sel_RecordSize]);
// The current selection (*selection cleared first): 19 when there is none,
// always in this form.
int Edr_Sel_get(struct Edr *doc, Edr_Selection **selection);
// Null accepted.
void Edr_Sel_destroy(Edr_Selection *selection);
// The first and the last document object of the selection; null in this
// form (there is no selection to ask about).
struct Edr_Object *Edr_Sel_firstObject(struct Edr *doc, const Edr_Selection *selection);
struct Edr_Object *Edr_Sel_lastObject(struct Edr *doc, const Edr_Selection *selection);
// 1 when pasting over this selection needs a screen position.
int Edr_Sel_pasteRequiresPosition(const Edr_Selection *selection);
// The selection's handles on page (section, page): kinds 0 (none), the
// points and box cleared, no flags. 0.
int Edr_Sel_getLimits(struct Edr *doc, int32_t section, int32_t page, int *startKind,
                      int *endKind, Point *start, Point *end, Point *end2, BoundingBox *box,
                      uint32_t *flags);
// What can be done with the selection: 0 in this form. 0.
int Edr_Sel_getCapabilities(struct Edr *doc, uint32_t *capabilities);
// Pastes the clipboard into target at the page index and document point;
// 19 in this form (nothing to paste over).
int Edr_Sel_pasteClip(struct Edr *target, struct Edr *doc, int mode, int32_t pageIndex, int32_t x,
                      int32_t y, int *result);
