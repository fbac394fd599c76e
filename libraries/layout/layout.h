// Layout's per-document state and per-object data, in their least form: a
// document owns one layout context, and a group may carry layout data that
// the document frees with the group. The entry points the document manager
// drives (the walk over a document, one page's mutation) are declared here;
// in this form the walk lays nothing out and no page can be re-laid out in
// place.
#pragma once

#include <stdint.h>

typedef struct Layout_Context Layout_Context;
struct Edr;

// 0 and a new, empty context in *context, or 1.
int Layout_initialiseDoc(Layout_Context **context);
// Null allowed.
void Layout_finaliseDoc(Layout_Context *context);
// Frees the layout data of a group; null allowed.
void Layout_ObjData_destroy(void *data);

// A laid-out page whose content changed: section index and page number.
typedef struct Layout_Mutation {
  int32_t section;
  int32_t page;
} Layout_Mutation;

// The request to lay one page range of one section out again; layout's own.
struct Layout_RestartRequest;

// Lays the document out (the whole of it, or with a request the pages it
// names), reporting each finished page to the document's displays. The
// caller holds the document read lock. 0 or an error (51 when the calling
// thread is being shut down).
int Layout_walkEdr(struct Edr *doc, const struct Layout_RestartRequest *request);
// Lays the mutation's page out again in place: 4 when done, 1 when a full
// pass is needed instead.
int Layout_Mutation_apply(struct Edr *doc, const Layout_Mutation *mutation);
void Layout_Mutation_release(struct Edr *doc);
