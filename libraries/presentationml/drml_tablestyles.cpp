// Table styles: the parser state the table-styles part fills and each
// style's application as one nested rule of the presentation's style sheet.
#include <string.h>

#include "libraries/edr/edr.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/presentationml/pptx_internal.h"
#include "libraries/styles/edr_style_rule.h"

int Drml_TableStyles_Parser_initialise(Drml_TableStyles_State *state, Edr *doc) {
  if (state == nullptr) return Error_MissingArgument;
  Pptx_Shared *shared = state->header.shared;
  memset(state, 0, sizeof *state);
  state->header.kind = Drml_Global_TableStyles;
  state->header.shared = shared;
  state->doc = doc;
  state->ctx = doc != nullptr ? Edr_getContext(doc) : nullptr;
  state->styles = (Drml_TableStyle **)Pal_Mem_calloc(10, sizeof(Drml_TableStyle *));
  if (state->styles == nullptr) return Error_OutOfMemory;
  state->capacity = 10;
  return 0;
}

void Drml_TableStyle_destroy(Drml_TableStyle *style) {
  if (style == nullptr) return;
  Pal_Mem_free(style->styleId);
  Pal_Mem_free(style->name);
  Edr_StyleRule_destroy(style->background);
  for (Drml_TableStylePart *part : style->parts) {
    if (part == nullptr) continue;
    Edr_StyleRule_destroy(part->cell);
    Edr_StyleRule_destroy(part->cellText);
    for (Edr_StyleRule *b : part->borders) Edr_StyleRule_destroy(b);
    Pal_Mem_free(part);
  }
  Pal_Mem_free(style);
}

void Drml_TableStyles_Parser_finalise(Drml_TableStyles_State *state) {
  if (state == nullptr) return;
  for (int32_t i = 0; i < state->count; i++) Drml_TableStyle_destroy(state->styles[i]);
  Pal_Mem_free(state->styles);
  state->styles = nullptr;
  state->count = state->capacity = 0;
}

namespace {

// Takes rule (also on failure).
int addRule(Edr_StyleRule *to, int32_t type, Edr_StyleRule *rule) {
  Edr_Style_Property p;
  Edr_Style_clearProperty(&p);
  Edr_Style_setPropertyRule(&p, type, rule);
  int err = Edr_StyleRule_addProperty(to, &p);
  Edr_Style_destroyProperty(&p);
  return err;
}

bool filled(const Edr_StyleRule *r) { return r != nullptr && !Edr_StyleRule_isEmpty(r); }

} // namespace

int Drml_TableStyle_apply(Edr_StyleRule *rule, const Drml_TableStyle *tableStyle) {
  if (rule == nullptr || tableStyle == nullptr) return Error_MissingArgument;
  static const int32_t partTypes[Drml_TableStyle_Parts] = {
      0,
      Edr_StyleP_Drawing_tableCellWholeTbl,
      Edr_StyleP_Drawing_tableCellBand1H,
      Edr_StyleP_Drawing_tableCellBand2H,
      Edr_StyleP_Drawing_tableCellBand1V,
      Edr_StyleP_Drawing_tableCellBand2V,
      Edr_StyleP_Drawing_tableCellLastCol,
      Edr_StyleP_Drawing_tableCellFirstCol,
      Edr_StyleP_Drawing_tableCellLastRow,
      Edr_StyleP_Drawing_tableCellSeCell,
      Edr_StyleP_Drawing_tableCellSwCell,
      Edr_StyleP_Drawing_tableCellFirstRow,
      Edr_StyleP_Drawing_tableCellNeCell,
      Edr_StyleP_Drawing_tableCellNwCell};
  static const int32_t borderTypes[8] = {
      Edr_StyleP_Drawing_tableBdrLineT,      Edr_StyleP_Drawing_tableBdrLineL,      Edr_StyleP_Drawing_tableBdrLineR,
      Edr_StyleP_Drawing_tableBdrLineB,      Edr_StyleP_Drawing_tableBdrLineTlToBr, Edr_StyleP_Drawing_tableBdrLineBlToTr,
      Edr_StyleP_Drawing_tableBdrLineInsideH, Edr_StyleP_Drawing_tableBdrLineInsideV};
  Edr_StyleRule *table = nullptr;
  int err = Edr_StyleRule_create(&table);
  if (err != 0) return err;
  if (filled(tableStyle->background)) err = Drml_addRuleCopy(table, Edr_StyleP_Drawing_tableBgStyle, tableStyle->background);
  for (int k = 1; err == 0 && k < Drml_TableStyle_Parts; k++) {
    const Drml_TableStylePart *part = tableStyle->parts[k];
    if (part == nullptr) continue;
    Edr_StyleRule *p = nullptr;
    auto ensure = [&]() { return p != nullptr ? 0 : Edr_StyleRule_create(&p); };
    if (err == 0 && filled(part->cell) && (err = ensure()) == 0) err = Drml_addRuleCopy(p, Edr_StyleP_Drawing_tableCellTc, part->cell);
    if (err == 0 && filled(part->cellText) && (err = ensure()) == 0)
      err = Drml_addRuleCopy(p, Edr_StyleP_Drawing_tableCellTcTx, part->cellText);
    for (int b = 0; err == 0 && b < 8; b++)
      if (filled(part->borders[b]) && (err = ensure()) == 0) err = Drml_addRuleCopy(p, borderTypes[b], part->borders[b]);
    if (err == 0 && p != nullptr) {
      err = addRule(table, partTypes[k], p);
      p = nullptr;
    }
    Edr_StyleRule_destroy(p);
  }
  if (err == 0) {
    err = addRule(rule, Edr_StyleP_KeldaTableStyle, table);
    table = nullptr;
  }
  Edr_StyleRule_destroy(table);
  return err;
}
