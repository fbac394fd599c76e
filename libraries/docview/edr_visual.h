// A document's visual data, in its least form: the record the document view
// keeps per document (laid-out pages, focus, highlights, thumbnails), here
// its update id, focused object and page list. The visual layer proper
// fills it.
#pragma once

#include <stdint.h>

#include "libraries/platform/alien_types.h"

struct Edr;
struct Edr_Object;

typedef struct Edr_VisualData {
  uint32_t updateId;        // raised by every write lock of the visual data
  struct Edr_Object *focus; // a claimed handle, or null
  struct Edr_Layout_Page *pages; // the page list (libraries/layout/page_list.h)
} Edr_VisualData;

// 0 and a new record, or 1.
int Edr_createVisualData(Kelda_Context *ctx, Edr_VisualData **visualData);
// The focus-lock callbacks stored in every layout container; the decoration
// code calls them with the document. Nothing to lock in this form.
void Edr_Focus_lockData(struct Edr *doc);
void Edr_Focus_unlockData(struct Edr *doc);
// Destroys a container's decorations (null allowed); none exist in this form.
void Edr_Layout_destroyDecorations(void *decorations);
// Carries marquee positions from a page's old containers to the new ones;
// nothing in this form.
void Layout_Marquee_preserve(struct Layout_Container *newChain, struct Layout_Container *oldChain);
// Null allowed; destroys the page list too.
void Edr_destroyVisualData(Kelda_Context *ctx, Edr_VisualData *visualData);
// Raises the update id of doc's visual data (nothing when it has none).
void Edr_Visual_incrementUpdateId(struct Edr *doc);
// Releases the visual data's reference to the focused object.
void Edr_Visual_internal_clearFocus(struct Edr *doc, Edr_VisualData *visualData);
