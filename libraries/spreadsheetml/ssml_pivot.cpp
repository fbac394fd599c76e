// Pivot-table parts: the pivot's area and layout.
#include <string.h>

#include "libraries/platform/memory/pal_mem.h"
#include "libraries/spreadsheetml/ssml_internal.h"
#include "libraries/spreadsheetml/ssml_table.h"
#include "libraries/spreadsheetml/ssml_tags.h"

void Ssml_PivotInfo_destroy(Ssml_PivotInfo *pivot) {
  if (pivot == nullptr) return;
  Ssml_FontOverlay_destroy(&pivot->pageOverlay);
  Pal_Mem_free(pivot);
}

void Ssml_PivotTable_startElementHandler(void *, const char *, const char **) {}
void Ssml_PivotTable_endElementHandler(void *, const char *) {}

namespace {
void XMLCALL startElement(void *user, const char *name, const char **attributes) {
  Ssml_PivotTable_startElementHandler(user, name, attributes);
}
void XMLCALL endElement(void *user, const char *name) { Ssml_PivotTable_endElementHandler(user, name); }
} // namespace

void Ssml_PivotTable_setHandlers(XML_Parser parser) {
  XML_SetElementHandler(parser, startElement, endElement);
  XML_SetCharacterDataHandler(parser, nullptr);
}
