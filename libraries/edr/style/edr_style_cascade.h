// The cascade's own steps, shared by the parts of edr_style_context.cpp:
// filling a context's slots, computing its values, and the buffers of
// matched rules and keys in the document's style data. Only the cascade
// uses them.
#pragma once

#include <stdint.h>

#include "libraries/edr/style/edr_style_context.h"

struct Edr_StyleRule;

// A rule in application order: the rule and its order number.
typedef struct Edr_Style_RuleEntry {
  const struct Edr_StyleRule *rule;
  int32_t order;
} Edr_Style_RuleEntry;

// Points every slot at the document's default, then the inherited slots at
// the parent's values (parent may be null).
void Edr_Style_initProperties(Edr_Style_Context *ctx, const Edr_Style_Context *parent);
// Computes the values that depend on others: the font size first, then
// em-relative lengths, percentages and the properties derived from them.
// limit (may be null) restricts the work to one property. 0, 1 or an error.
int Edr_Style_computeValues(Edr_Style_Context *ctx, const int32_t *limit);
// Index of the first of the count entries (sorted by their first selector
// node's value) whose value is key; count when none is.
int32_t Edr_Style_searchRule(const Edr_Style_RuleEntry *entries, int32_t count, int32_t key);
// Appends a matched rule with its order to the style data's matched buffer
// (doubling it from 16); 0 or 1.
int Edr_Style_addRule(struct Edr_StyleData *data, const struct Edr_StyleRule *rule, int32_t order);
// Appends a key to the style data's zero-terminated key buffer; 0 or 1.
int Edr_Style_addSelector(struct Edr_StyleData *data, int32_t key);
// Grows the context's explicit properties by `by` cleared entries (type -1),
// re-pointing the slots that pointed into the old array; the first new
// entry, or null when memory runs out (the array is unchanged).
Edr_Style_Property *Edr_Style_reallocExplicitProperties(Edr_Style_Context *ctx, int by);
