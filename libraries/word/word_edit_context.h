// The Word edit context of a word-processing document: one per document,
// made by the Word reader that loads it, holding the format callbacks
// through which the shared editing logic (libraries/word/word_edit.h)
// reaches that reader's data, and the records both sides exchange: a
// paragraph's list formatting and the members of one list.
#pragma once

#include <stdint.h>

#include "libraries/edr/tree/edr_privdata.h"

struct Edr;
struct Edr_Object;

typedef struct Word_Edit Word_Edit;
typedef struct ListProperty ListProperty;

// One context per document: the document and the format callbacks through
// which the shared editing logic reaches the importer's data. Empty slots
// are null.
struct Word_Edit {
  struct Edr *document;
  int (*getListProp)(Word_Edit *context, struct Edr_Object *object, struct ListProperty *listProperty);
  int (*setListProp)(Word_Edit *context, struct Edr_Object *object, struct ListProperty *listProperty);
  int (*refresh)(Word_Edit *context, struct Edr_Object *paragraph);
  int (*setIndent)(Word_Edit *context, struct Edr_Object *paragraph, int current, int level);
  int (*getIndent)(Word_Edit *context, struct Edr_Object *paragraph);
  int (*getMaxIndent)(Word_Edit *context, struct Edr_Object *paragraph, int32_t width);
  int (*isFirstItem)(Word_Edit *context, struct Edr_Object *paragraph, int *flag);
  int (*isList)(Word_Edit *context, struct Edr_Object *paragraph, int *flag);
  int (*updatePrivData)(struct Edr *document, struct Edr_Object *object, void *data, int kind);
  int (*removePrivData)(struct Edr *document, struct Edr_Object *object, int kind);
  int (*removeFieldCodeProperties)(struct Edr *document, struct Edr_Object *object);
};

// A new context with every callback slot empty; 16 when an argument is
// null, 1 out of memory.
int Word_Edit_create(struct Edr *document, Word_Edit **out);
void Word_Edit_destroy(Word_Edit *context);

// A paragraph's list formatting.
typedef struct ListProperty {
  int32_t kind;       // 0 none, 1 bulleted, 2 numbered
  int32_t style;      // a ListStyleType keyword
  int32_t startGiven; // 1: start is to be applied
  int32_t start;      // the start to apply, or the current number
  int32_t markerSize; // 16.16 points, 0 for none
  int32_t markerColor; // four colour bytes, 0 for none
} ListProperty;

// The paragraphs of one list in document order (claimed) with their types.
typedef struct Word_ListMembers {
  Edr_HandleArray handles;
  int32_t *types;
} Word_ListMembers;
