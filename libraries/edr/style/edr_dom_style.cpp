// Registration of the CSS module's functions with the DOM style layer.
#include "libraries/edr/style/edr_dom_style.h"

#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"

void Dom_Style_registerCssParserFuncs(Kelda_Context *context, Dom_Style_CssParserFuncs *table) {
  if (context == nullptr) return;
  if (context->cssParserFuncs != nullptr && context->cssParserFuncs != table) Pal_Mem_free(context->cssParserFuncs);
  context->cssParserFuncs = table;
}

void Dom_Style_deregisterCssParserFuncs(Kelda_Context *context) {
  if (context == nullptr) return;
  Pal_Mem_free(context->cssParserFuncs);
  context->cssParserFuncs = nullptr;
}
