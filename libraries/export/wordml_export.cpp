#include "libraries/export/wordml_export.h"

int WordML_Export_save(Kelda_Context *, Edr *, const Url *) { return WordML_Export_Error_NoWriter; }

void Wordml_Edit_registerListHandler(Word_Edit *) {}

int WordML_Edit_addDocumentCallbacks(Edr *) { return 0; }
