#include "libraries/docview/edr_visual.h"

#include "libraries/edr/edr.h"
#include "libraries/edr/edr_document.h"
#include "libraries/layout/page_list.h"
#include "libraries/platform/memory/pal_mem.h"

int Edr_createVisualData(Kelda_Context *ctx, Edr_VisualData **visualData) {
  (void)ctx;
  *visualData = (Edr_VisualData *)Pal_Mem_calloc(1, sizeof(Edr_VisualData));
  return *visualData == nullptr ? 1 : 0;
}

void Edr_destroyVisualData(Kelda_Context *ctx, Edr_VisualData *visualData) {
  (void)ctx;
  if (visualData == nullptr) return;
  Edr_Layout_destroyPages(visualData->pages);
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

void Edr_Focus_lockData(Edr *) {}
void Edr_Focus_unlockData(Edr *) {}
void Edr_Layout_destroyDecorations(void *decorations) { Pal_Mem_free(decorations); }
void Layout_Marquee_preserve(Layout_Container *, Layout_Container *) {}
