#include "libraries/editing/edr_selection.h"

int Edr_Sel_Internal_isCaret(struct Edr *) { return 0; }

int Edr_Sel_restoreHighlight(struct Edr *, int) { return 0; }
