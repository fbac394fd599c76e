// A document's visual data, in its least form: the record the document view
// keeps per document (laid-out pages, focus, highlights, thumbnails), here
// only its update id and focused object. The visual layer proper fills it.
#pragma once

#include <stdint.h>

#include "libraries/platform/alien_types.h"

struct Edr;
struct Edr_Object;

typedef struct Edr_VisualData {
  uint32_t updateId;        // raised by every write lock of the visual data
  struct Edr_Object *focus; // a claimed handle, or null
} Edr_VisualData;

// 0 and a new record, or 1.
int Edr_createVisualData(Kelda_Context *ctx, Edr_VisualData **visualData);
// Null allowed.
void Edr_destroyVisualData(Kelda_Context *ctx, Edr_VisualData *visualData);
// Raises the update id of doc's visual data (nothing when it has none).
void Edr_Visual_incrementUpdateId(struct Edr *doc);
// Releases the visual data's reference to the focused object.
void Edr_Visual_internal_clearFocus(struct Edr *doc, Edr_VisualData *visualData);
