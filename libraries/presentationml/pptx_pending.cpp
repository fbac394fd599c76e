// Least form of the DOM-based reader; see pptx_pending.h.
#include "libraries/presentationml/pptx_pending.h"

int Presentationml_Indirect_translateDoc(struct Ooxml_Context *) { return DA_Ooxml_Err_UnsupportedKind; }
int Presentationml_Indirect_translatePage(void *, int) { return 9; }
void Presentationml_Indirect_cleanupContext(void *) {}
