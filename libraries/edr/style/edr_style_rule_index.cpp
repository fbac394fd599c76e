/*
 * Finds the first rule of a sheet whose property list equals a given one, without comparing
 * against every rule. A lookup first takes in the rules added since the previous one, continuing
 * after lastIndexed, then goes through the table's matches and keeps the accepted one with the
 * lowest position. The table's keys are the sheet's own rules, hashed by content, so a rule must
 * not change while it is indexed. If memory runs out, the index is emptied and the sheet is
 * walked.
 */
#include "libraries/edr/style/edr_style_rule_index.h"

#include "libraries/strings/containers/hashtable.h"
#include "libraries/edr/style/edr_style_sheet.h"

namespace {

uint32_t mix(uint32_t h) {
  h ^= h >> 16;
  h *= 0x7feb352dU;
  h ^= h >> 15;
  h *= 0x846ca68bU;
  h ^= h >> 16;
  return h;
}

// Covers only what Edr_Style_compareProperties compares exactly, so that
// properties it finds equal always hash alike.
uint32_t propertyHash(const Edr_Style_Property *p) {
  // Type and code go in first, so for one type the same number stored as a length and as a
  // percentage hashes differently.
  uint32_t h = mix((uint32_t)p->type * 0x9e3779b9U + p->valueCode);
  switch (p->valueCode) {
  case Edr_StyleV__Number:
  case Edr_StyleV__Length:
  case Edr_StyleV__LengthRelEm:
  case Edr_StyleV__LengthRelEx:
  case Edr_StyleV__LengthRelLength:
  case Edr_StyleV__Percent:
  case Edr_StyleV__PositionedOrigins:
    h = mix(h ^ (uint32_t)p->value.i);
    break;
  case Edr_StyleV__Color:
    h = mix(h ^ ((uint32_t)p->value.bytes[0] | (uint32_t)p->value.bytes[1] << 8 | (uint32_t)p->value.bytes[2] << 16 |
                 (uint32_t)p->value.bytes[3] << 24));
    break;
  case Edr_StyleV__String:
    h = mix(h ^ (uint32_t)p->extra.i);
    break;
  // Other kinds hash by type and code alone. Rules that differ only in such a payload collide, and
  // equalKey separates them.
  default:
    break;
  }
  return h;
}

uint32_t hashKey(const void *key) { return Edr_StyleRule_hash((const Edr_StyleRule *)key); }

// The stored rule first, as a walk of the sheet compares.
int equalKey(const void *probe, const void *stored) {
  return Edr_StyleRule_areRulesEqual((const Edr_StyleRule *)stored, (const Edr_StyleRule *)probe);
}

// Takes in the rules appended since the last call; 0 when memory ran out.
int catchUp(Edr_StyleRuleIndex *index, Edr_StyleSheet *sheet) {
  const Edr_StyleRule *r =
      index->lastIndexed == nullptr ? Edr_StyleSheet_firstRule(sheet) : index->lastIndexed->next;
  if (r == nullptr) return 1;
  if (index->table == nullptr) {
    index->table = Hashtable_create(64, hashKey, equalKey);
    if (index->table == nullptr) return 0;
  }
  for (; r != nullptr; r = r->next) {
    // Positions start at 1 because the lookup uses 0 for "no match yet". count and lastIndexed
    // move only after a successful insertion.
    if (!Hashtable_insert(index->table, (void *)r, (void *)(index->count + 1))) return 0;
    index->count++;
    index->lastIndexed = r;
  }
  return 1;
}

// The filter runs before the comparison here, so accept has to cope with rules that do not equal
// the probe.
Edr_StyleRule *walk(Edr_StyleSheet *sheet, const Edr_StyleRule *rule, Edr_StyleRuleIndex_AcceptFn accept, void *data) {
  for (Edr_StyleRule *r = Edr_StyleSheet_firstRule(sheet); r != nullptr; r = Edr_StyleSheet_nextRule(sheet, r))
    if ((accept == nullptr || accept(r, data)) && Edr_StyleRule_areRulesEqual(r, rule)) return r;
  return nullptr;
}

} // namespace

uint32_t Edr_StyleRule_hash(const Edr_StyleRule *rule) {
  if (rule == nullptr) return 0;
  uint32_t sum = 0, count = 0;
  // A sum ignores order yet counts repeats: A+B equals B+A, while an exclusive or would cancel a
  // doubled property.
  for (const Edr_PropertyNode *n = rule->first; n != nullptr; n = n->next, count++) sum += propertyHash(&n->property);
  return mix(sum ^ mix(count));
}

void Edr_StyleRuleIndex_reset(Edr_StyleRuleIndex *index) {
  if (index == nullptr) return;
  Hashtable_destroy(index->table, 0, 0);
  index->table = nullptr;
  index->lastIndexed = nullptr;
  index->count = 0;
}

void Edr_StyleRuleIndex_find(Edr_StyleRuleIndex *index, Edr_StyleSheet *sheet, const Edr_StyleRule *rule,
                             Edr_StyleRuleIndex_AcceptFn accept, void *data, Edr_StyleRule **found) {
  *found = nullptr;
  if (sheet == nullptr || rule == nullptr) return;
  if (!catchUp(index, sheet)) {
    Edr_StyleRuleIndex_reset(index);
    *found = walk(sheet, rule, accept, data);
    return;
  }
  if (index->table == nullptr) return;
  Hashtable_Iterator it;
  intptr_t best = 0;
  for (int more = Hashtable_iteratorInitialise(index->table, rule, &it); more; more = Hashtable_iteratorAdvance(&it)) {
    Edr_StyleRule *candidate = (Edr_StyleRule *)Hashtable_iteratorKey(&it);
    intptr_t position = (intptr_t)Hashtable_iteratorValue(&it);
    // Matches need not come in sheet order, so the lowest position wins: given 7, 3 and 5, 3
    // replaces 7, and 5 is passed over without calling accept.
    if ((best == 0 || position < best) && (accept == nullptr || accept(candidate, data))) {
      best = position;
      *found = candidate;
    }
  }
}
