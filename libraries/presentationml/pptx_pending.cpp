// The presentation readers are not built yet: a presentation's main part
// answers as a kind no reader takes.
#include "libraries/presentationml/ooxml_agent.h"

int Presentationml_Direct_translateDoc(struct Ooxml_Context *) { return DA_Ooxml_Err_UnsupportedKind; }
int Presentationml_Indirect_translateDoc(struct Ooxml_Context *) { return DA_Ooxml_Err_UnsupportedKind; }
int Presentationml_Indirect_translatePage(void *, int) { return 9; }
void Presentationml_Indirect_cleanupContext(void *) {}
