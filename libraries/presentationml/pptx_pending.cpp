// Least forms of the editing, saving and DOM-reader parts; see
// pptx_pending.h. The DOM-based reader answers that it does not read the
// kind (30210).
#include "libraries/presentationml/pptx_pending.h"

#include "libraries/presentationml/ooxml_agent.h"

int Ppml_Edit_attachSldPrivData(struct Edr *, struct Edr_Object *, const char *, const char *, const char *) { return 0; }
int Pptx_Save_Slide_setSaveShapeTag(struct Edr *, struct Edr_Object *, OoxmlTagId) { return 0; }
int Pptx_Save_Slide_assignIndexes(struct Edr *, struct Edr_Object *) { return 0; }

int Presentationml_Indirect_translateDoc(struct Ooxml_Context *) { return DA_Ooxml_Err_UnsupportedKind; }
int Presentationml_Indirect_translatePage(void *, int) { return 9; }
void Presentationml_Indirect_cleanupContext(void *) {}
