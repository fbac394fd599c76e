// Registration of the CSS module's functions with the DOM style layer.
#include "libraries/edr/style/edr_dom_style.h"

#include "libraries/edr/edr_slot.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"

// Keeps one function table per context and owns it: registering replaces the stored table, and
// deregistering frees it and nulls the slot, which makes a second deregistration harmless.
void Dom_Style_registerCssParserFuncs(Kelda_Context *context, Dom_Style_CssParserFuncs *table) {
  if (context == nullptr) return;
  // Registering the stored table again must not free it, or the slot would dangle.
  if (Edr_slot(context)->cssParserFuncs != nullptr && Edr_slot(context)->cssParserFuncs != table) Pal_Mem_free(Edr_slot(context)->cssParserFuncs);
  Edr_slot(context)->cssParserFuncs = table;
}

void Dom_Style_deregisterCssParserFuncs(Kelda_Context *context) {
  if (context == nullptr) return;
  Pal_Mem_free(Edr_slot(context)->cssParserFuncs);
  Edr_slot(context)->cssParserFuncs = nullptr;
}
