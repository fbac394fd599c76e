#include "libraries/formula/ssheet_recalc.h"

int SSheet_recalc(struct Kelda_Context *, CompactTable *, int, int) { return 0; }
