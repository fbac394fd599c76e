// Layout's per-document state and per-object data, in their least form: a
// document owns one layout context, and a group may carry layout data that
// the document frees with the group. Laying out comes with the layout
// subsystem proper.
#pragma once

typedef struct Layout_Context Layout_Context;

// 0 and a new, empty context in *context, or 1.
int Layout_initialiseDoc(Layout_Context **context);
// Null allowed.
void Layout_finaliseDoc(Layout_Context *context);
// Frees the layout data of a group; null allowed.
void Layout_ObjData_destroy(void *data);
