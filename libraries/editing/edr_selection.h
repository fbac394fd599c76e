// The document's text selection, in its least form: a document never holds
// a selection, so there is no caret and no highlight to restore.
#pragma once

struct Edr;

// 1 when the selection is a caret; always 0 in this form.
int Edr_Sel_Internal_isCaret(struct Edr *doc);
// Redraws the selection highlight in the current colours (page -1: every
// page); nothing to redraw in this form. 0.
int Edr_Sel_restoreHighlight(struct Edr *doc, int page);
