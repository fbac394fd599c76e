// Starting and stopping the CSS module: the shorthand data and the function
// table registered with the DOM style layer.
#include "libraries/edr/style/edr_css_register.h"

#include "libraries/edr/style/edr_dom_style.h"
#include "libraries/platform/kelda_context.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/styles/css.h"
#include "libraries/styles/css_internal.h"
#include "libraries/styles/css_output.h"
#include "libraries/styles/css_tables.h"
#include "libraries/styles/edr_style_rule.h"
#include "libraries/styles/styles_slot.h"

namespace {

// Connects the CSS parser to the DOM style layer through small adapters that fit the parser's
// functions to the table's signatures. Css_initialise allocates the table and the parser data
// together and publishes both only when both exist. Css_finalise undoes this, and the context's
// cssData slot tells whether the module is started.
uint16_t *getRule(Edr_StyleRule *rule, int kind) { return kind == 1 ? Css_EdrStyleRule_convertAll(rule) : nullptr; }

int setRule(Kelda_Context *context, Edr_StyleRule *rule, int mode, const uint16_t *text) {
  // An unknown mode is tested before the null rule, so it returns 0 even when rule is null.
  if (mode != 1 && mode != 2) return 0;
  if (rule == nullptr) return 8;
  if (mode == 1) Edr_StyleRule_clear(rule);
  // Null text is no error: with mode 1 it leaves the rule empty, with mode 2 unchanged.
  if (text == nullptr) return 0;
  return css_parseline(context, text, -1, rule);
}

size_t length16(const uint16_t *s) {
  // A null string counts as length 0, so setProp and getProp can measure any argument.
  size_t n = 0;
  while (s != nullptr && s[n] != 0) n++;
  return n;
}

int setProp(Edr_StyleRule *rule, const uint16_t *name, const uint16_t *value, void *, Kelda_Context *context,
            int *changed) {
  return Css_EdrStyleRule_setProperty(context, rule, name, length16(name), value, length16(value), changed);
}

uint16_t *getProp(Edr_StyleRule *rule, const uint16_t *name) {
  return Css_EdrStyleRule_getProperty(rule, name, length16(name));
}

} // namespace

int Css_initialise(Kelda_Context *context) {
  if (context == nullptr) return 8;
  // A second start keeps the registered table and data, and allocates nothing.
  if (Styles_slot(context)->cssData != nullptr) return 0;
  Dom_Style_CssParserFuncs *table = (Dom_Style_CssParserFuncs *)Pal_Mem_calloc(1, sizeof *table);
  Css_ParserData *data = Css_initialiseParserData();
  // Either allocation may have failed alone, so both are released here.
  if (table == nullptr || data == nullptr) {
    Pal_Mem_free(table);
    Css_finaliseParserData(data);
    return 1;
  }
  table->getRule = getRule;
  table->setRule = setRule;
  table->setProp = setProp;
  table->getProp = getProp;
  table->propToEdrStyle = Css_propToEdrStyle;
  table->parselineEx = css_parselineEx;
  Dom_Style_registerCssParserFuncs(context, table);
  Styles_slot(context)->cssData = data;
  return 0;
}

void Css_finalise(Kelda_Context *context) {
  if (context == nullptr) return;
  // The table goes first, so its functions can't be reached through the slot once the parser data
  // is freed.
  Dom_Style_deregisterCssParserFuncs(context);
  Css_finaliseParserData((Css_ParserData *)Styles_slot(context)->cssData);
  Styles_slot(context)->cssData = nullptr;
}
