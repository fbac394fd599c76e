// What the .docx reader installs for the .docx writer and its edit
// callbacks. Until the writer exists, saving a .docx document refuses and
// the edit callbacks add nothing.
#pragma once

struct Kelda_Context;
struct Edr;
struct Url;
struct Word_Edit;

enum { WordML_Export_Error_NoWriter = 0x611 }; // the document cannot be saved in its own format

// The save-as callback of .docx documents: refuses with
// WordML_Export_Error_NoWriter.
int WordML_Export_save(struct Kelda_Context *context, struct Edr *document, const struct Url *target);
// Fills the list-edit handler of a .docx document's edit context: nothing yet.
void Wordml_Edit_registerListHandler(struct Word_Edit *edit);
// Registers the .docx edit callbacks on the document: none yet, 0.
int WordML_Edit_addDocumentCallbacks(struct Edr *document);
