// An index of a style sheet's rules by their property lists, for readers
// that share one rule among every object formatted alike. A lookup answers
// what walking the sheet with Edr_StyleRule_areRulesEqual would: the first
// rule, in the sheet's order, whose properties equal the probe's (as a
// multiset) and that the caller's filter accepts. Rules are hashed when the
// index first meets them (rules appended to the sheet since the last lookup
// are taken in then), and every candidate of the probe's hash is checked
// with the full equality. A rule whose properties change after it was
// indexed needs Edr_StyleRuleIndex_reset before the next lookup. Rules are
// never removed from a sheet, so the index never holds a freed rule while
// the sheet lives. When memory runs out the lookup walks the sheet instead
// and gives the same answer.
#pragma once

#include <stdint.h>

#include "libraries/styles/edr_style_rule.h"

struct Edr_StyleSheet;
struct Hashtable;

typedef struct Edr_StyleRuleIndex {
  struct Hashtable *table;          // rule -> its position in the sheet, from 1
  const Edr_StyleRule *lastIndexed; // the last sheet rule taken in, or null
  intptr_t count;                   // rules taken in
} Edr_StyleRuleIndex;

// Accepts (nonzero) or passes over an equal candidate.
typedef int (*Edr_StyleRuleIndex_AcceptFn)(const Edr_StyleRule *candidate, void *data);

// A hash of the property list that equal lists share, whatever their order.
uint32_t Edr_StyleRule_hash(const Edr_StyleRule *rule);

// Forgets every rule (the next lookup indexes the sheet afresh). A zeroed
// index is an empty one; reset also frees it.
void Edr_StyleRuleIndex_reset(Edr_StyleRuleIndex *index);

// *found = the first rule of sheet equal to rule and accepted (accept null
// accepts every one), or null. The caller holds the sheet's lock and uses
// one index with one sheet only.
void Edr_StyleRuleIndex_find(Edr_StyleRuleIndex *index, struct Edr_StyleSheet *sheet, const Edr_StyleRule *rule,
                             Edr_StyleRuleIndex_AcceptFn accept, void *data, Edr_StyleRule **found);
