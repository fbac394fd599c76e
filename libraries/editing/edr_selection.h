// The document's text selection, in its least form: a document never holds
// a selection, so there is no caret and no highlight to restore. Selecting
// only records the last calls, so that callers can be checked.
#pragma once

#include <stdint.h>

struct Edr;
struct Edr_Object;

// 1 when the selection is a caret; always 0 in this form.
int Edr_Sel_Internal_isCaret(struct Edr *doc);
// Redraws the selection highlight in the current colours (page -1: every
// page); nothing to redraw in this form. 0.
int Edr_Sel_restoreHighlight(struct Edr *doc, int page);

// Selection modes: 0 a caret at (obj, offset), 6 extends the selection to it.
enum { Edr_Sel_Mode_Set = 0, Edr_Sel_Mode_Extend = 6 };
// Records the call (the last Edr_Sel_RecordSize are kept); 0.
int Edr_Sel_select(struct Edr *doc, struct Edr_Object *obj, int32_t offset, int mode);

enum { Edr_Sel_RecordSize = 4 };
typedef struct Edr_Sel_Call {
  struct Edr *doc;
  struct Edr_Object *obj;
  int32_t offset;
  int mode;
} Edr_Sel_Call;
// The recorded calls, oldest first; *count of them. Clears the record.
int Edr_Sel_takeRecordedCalls(Edr_Sel_Call calls[Edr_Sel_RecordSize]);
