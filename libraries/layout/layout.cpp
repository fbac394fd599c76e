#include "libraries/layout/layout.h"

#include "libraries/platform/memory/pal_mem.h"

struct Layout_Context {
  int pages;
};

int Layout_initialiseDoc(Layout_Context **context) {
  *context = (Layout_Context *)Pal_Mem_calloc(1, sizeof(Layout_Context));
  return *context == nullptr ? 1 : 0;
}

void Layout_finaliseDoc(Layout_Context *context) { Pal_Mem_free(context); }

void Layout_ObjData_destroy(void *data) { Pal_Mem_free(data); }
