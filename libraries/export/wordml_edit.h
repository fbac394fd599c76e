// The editing side of documents read from .docx: the document-edit hooks
// the reader installs (WordML_Edit_addDocumentCallbacks, declared with the
// writer in wordml_export.h), the list handler of the Word edit context
// (Wordml_Edit_registerListHandler) and the helpers they share.
#pragma once

#include <stdint.h>

struct Edr;
struct Edr_Object;
struct Word_Edit;

// The document's Word edit context (from the root's .docx record); 8 when
// the document has none.
int getEditContext(struct Edr *document, struct Word_Edit **context);
// Rebuilds the kept column grid of a table (group 23) from its cells'
// widths, and each cell's grid span. A table without kept properties is
// left alone.
int updateTableGridColumn(struct Edr *document, struct Edr_Object *table);
// Keeps the paragraph's kept properties and rule as they are now as its
// state as read, unless its record already holds one (an edit that shows
// them again gives them back); nothing for a paragraph without a record.
int WordML_Edit_keepParagraphAsRead(struct Edr *document, struct Edr_Object *paragraph);
// ".class<n>" as 16-bit text (caller frees); null when memory fails.
uint16_t *WordML_Edit_genStyleName(int32_t n);
