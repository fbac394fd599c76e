// The text side of shapes: the shape text style (p:style) and the tables of
// text bodies, paragraphs, runs, list levels and table cells. Text bodies
// are not read yet: their tables hold no rows, so their content is skipped,
// and the body hooks below are where the text reader attaches.
#include "libraries/presentationml/pptx_internal.h"

namespace {

void refStart(Drml_Parser_Node *node, const char **attributes) { Drml_Common_RefStart(node, attributes); }
void refEnd(Drml_Parser_Node *node) { Drml_Common_RefEnd(node); }

int empty(Drml_Parser_Tables *set, Drml_Parser_Table *table, int row, int32_t kind, uint32_t size) {
  Drml_Parser_Tables_begin(table, set->rows, row, kind, size);
  return row;
}

} // namespace

void Drml_Text_bodyStart(Drml_Parser_Node *, Drml_ShapeContext *) {}
void Drml_Text_bodyEnd(Drml_Parser_Node *, Drml_ShapeContext *) {}

int Drml_Parser_Tables_pStyle_create(Drml_Parser_Tables *set, int row) {
  Drml_Parser_Tables_begin(&set->pStyle, set->rows, row, Drml_Record_SpPr, sizeof(Drml_SpPrContext));
  row = Drml_Parser_Tables_addRow(set, &set->pStyle, row, Drml_A("fillRef"), refStart, refEnd, &set->clr, 0);
  if (row >= 0) row = Drml_Parser_Tables_addRow(set, &set->pStyle, row, Drml_A("lnRef"), refStart, refEnd, &set->clr, 0);
  return row;
}

int Drml_Parser_Tables_pPr_create(Drml_Parser_Tables *set, int row) {
  return empty(set, &set->pPr, row, Drml_Record_Property, sizeof(Drml_PropertyContext));
}
int Drml_Parser_Tables_rPr_create(Drml_Parser_Tables *set, int row) {
  return empty(set, &set->rPr, row, Drml_Record_Property, sizeof(Drml_PropertyContext));
}
int Drml_Parser_Tables_lvl_create(Drml_Parser_Tables *set, int row) {
  return empty(set, &set->lvl, row, Drml_Record_TextStyle, sizeof(Drml_TextStyleContext));
}
int Drml_Parser_Tables_spc_create(Drml_Parser_Tables *set, int row) {
  return empty(set, &set->spc, row, Drml_Record_None, 0);
}
int Drml_Parser_Tables_tc_create(Drml_Parser_Tables *set, int row) {
  return empty(set, &set->tc, row, Drml_Record_None, 0);
}
int Drml_Parser_Tables_tcPr_create(Drml_Parser_Tables *set, int row) {
  return empty(set, &set->tcPr, row, Drml_Record_SpPr, sizeof(Drml_SpPrContext));
}
int Drml_Parser_Tables_txBody_create(Drml_Parser_Tables *set, int row) {
  return empty(set, &set->txBody, row, Drml_Record_None, 0);
}
int Drml_Parser_Tables_p_create(Drml_Parser_Tables *set, int row) {
  return empty(set, &set->p, row, Drml_Record_None, 0);
}
int Drml_Parser_Tables_r_create(Drml_Parser_Tables *set, int row) {
  return empty(set, &set->r, row, Drml_Record_None, 0);
}
int Drml_Parser_Tables_t_create(Drml_Parser_Tables *set, int row) {
  return empty(set, &set->t, row, Drml_Record_None, 0);
}
int Drml_Parser_Tables_tableStyles_create(Drml_Parser_Tables *set, int row) {
  return empty(set, &set->tableStyles, row, Drml_Record_None, 0);
}
int Drml_Parser_Tables_unprocessed_create(Drml_Parser_Tables *set, int row) {
  return empty(set, &set->unprocessed, row, Drml_Record_None, 0);
}
