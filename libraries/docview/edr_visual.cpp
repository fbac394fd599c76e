#include "libraries/docview/edr_visual.h"

#include "libraries/edr/edr.h"
#include "libraries/edr/edr_document.h"
#include "libraries/platform/memory/pal_mem.h"

int Edr_createVisualData(Kelda_Context *ctx, Edr_VisualData **visualData) {
  (void)ctx;
  *visualData = (Edr_VisualData *)Pal_Mem_calloc(1, sizeof(Edr_VisualData));
  return *visualData == nullptr ? 1 : 0;
}

void Edr_destroyVisualData(Kelda_Context *ctx, Edr_VisualData *visualData) {
  (void)ctx;
  Pal_Mem_free(visualData);
}

void Edr_Visual_incrementUpdateId(Edr *doc) {
  if (doc->visualRecord != nullptr && doc->visualRecord->visualData != nullptr)
    doc->visualRecord->visualData->updateId++;
}

void Edr_Visual_internal_clearFocus(Edr *doc, Edr_VisualData *visualData) {
  if (visualData == nullptr || visualData->focus == nullptr) return;
  Edr_Object_releaseReference(doc, visualData->focus);
  visualData->focus = nullptr;
}
