// View objects: a nested document embedded in the tree (a frame, an
// embedded document), held by a strong reference and placed with a 16.16
// transform. The nested document knows its parent document and view and how
// deeply it is nested (at most eight levels).
#pragma once

#include <stdint.h>

#include "libraries/edr/edr.h"
#include "libraries/platform/alien_types.h"

enum { Edr_Error_NestedTooDeep = 0x60f };

// A view of nested (may be null) at position relative to ref; *out (may be
// null) gets a claimed handle. 0x60f at nesting depth 7, 1, a lock's or the
// insertion's error (nothing is left made).
int Edr_Primitive_view(Edr *doc, Edr_Obj ref, int position, Edr_Obj *out, Edr *nested,
                       const int32_t transform[6], int32_t section, int32_t page);
// Shows nested in view instead of its document; the old one loses the
// view's reference (destroyed on a worker when it was the last).
int Edr_Obj_changeView(Kelda_Context *ctx, Edr *doc, Edr_Obj view, Edr *nested, const int32_t *section,
                       int32_t page);

// Makes frame (a group) show a new empty document: the frame gets a thin
// grey border where its attribute style sets none, a view of the new
// temporary document is appended to it, and "about:blank" starts loading
// into it. 0; 0x62a when the load could not start (the frame stays empty
// and is not counted as loading); 1, or the error of making the document
// or its view.
int Edr_Primitive_htmlView(Edr *doc, Edr_Obj frame);
// The first child of frame that is a view, or null (also for null
// arguments or a frame that is not a group). No lock, no claim.
Edr_Obj Edr_Internal_getViewFromFrame(Edr *doc, Edr_Obj frame);
