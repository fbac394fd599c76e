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

int Layout_walkEdr(Edr *doc, const Layout_RestartRequest *request) {
  (void)doc;
  (void)request;
  return 0;
}

int Layout_Mutation_apply(Edr *doc, const Layout_Mutation *mutation) {
  (void)doc;
  (void)mutation;
  return 1;
}

void Layout_Mutation_release(Edr *doc) { (void)doc; }
