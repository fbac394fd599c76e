// The Word edit context; see word_edit_context.h.
#include "libraries/word/word_edit_context.h"

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"

int Word_Edit_create(Edr *document, Word_Edit **out) {
  if (out == nullptr) return Error_MissingArgument;
  *out = nullptr;
  if (document == nullptr) return Error_MissingArgument;
  // Zeroed memory leaves each callback slot null, and null is what the forwarders and list
  // wrappers test for before calling, so a reader sets just the slots it supports.
  Word_Edit *context = (Word_Edit *)Pal_Mem_calloc(1, sizeof *context);
  if (context == nullptr) return Error_OutOfMemory;
  context->document = document;
  *out = context;
  return 0;
}

void Word_Edit_destroy(Word_Edit *context) { Pal_Mem_free(context); }
