// Style rules: a selector chain plus an ordered list of style properties.
// Readers make one per named style and one per object for its own
// formatting; rules live in style sheets (edr_style_sheet.h), hang on
// document groups, or nest in a _Rule property. A rule owns its selector
// nodes and its properties; every property added is a deep copy, so callers
// keep (and destroy) what they pass in. Rules have no lock of their own.
//
// Results: 0, or 1 when memory runs out (the rule then as it was).
#pragma once

#include <stdint.h>

#include "libraries/styles/edr_style.h"

enum {
  Edr_Selector_Child = 100000,           // the next node matches a direct child
  Edr_Selector_AdjacentSibling = 100001  // the next node matches the next sibling
};

// Pseudo-class bits of a selector node.
enum {
  Edr_Pseudo_FirstChild = 1,
  Edr_Pseudo_FirstLine = 2,
  Edr_Pseudo_FirstLetter = 4,
  Edr_Pseudo_Link = 8,
  Edr_Pseudo_Visited = 16,
  Edr_Pseudo_Hover = 32,
  Edr_Pseudo_Active = 64,
  Edr_Pseudo_Focus = 128,
  Edr_Pseudo_Lang = 256,
  Edr_Pseudo_Before = 512,
  Edr_Pseudo_After = 1024
};

// Read from the outermost ancestor to the subject (the last node).
typedef struct Edr_Selector {
  int32_t value; // a dictionary id, or a combinator
  uint32_t pseudo;
  struct Edr_Selector *next;
} Edr_Selector;

typedef struct Edr_PropertyNode {
  Edr_Style_Property property;
  struct Edr_PropertyNode *next;
} Edr_PropertyNode;

typedef struct Edr_StyleRule {
  Edr_Selector *selectors;
  int32_t specificity;
  Edr_PropertyNode *first;
  Edr_PropertyNode *last;
  struct Edr_StyleRule *previous; // links of the sheet holding the rule
  struct Edr_StyleRule *next;
} Edr_StyleRule;

/* ---- life ---- */

int Edr_StyleRule_create(Edr_StyleRule **rule);
// Null allowed; does not unlink the rule from a sheet.
void Edr_StyleRule_destroy(Edr_StyleRule *rule);
// A deep copy without the sheet links; a null rule gives null and 0. On
// failure *out is null.
int Edr_StyleRule_copy(Edr_StyleRule **out, const Edr_StyleRule *rule);
// Destroys every property; the selectors stay.
void Edr_StyleRule_clear(Edr_StyleRule *rule);

/* ---- selectors ---- */

// Appends a node and adds weight to the specificity.
int Edr_StyleRule_addSelector(Edr_StyleRule *rule, int32_t value, uint32_t pseudo, int32_t weight);
int Edr_StyleRule_setTypeSelector(Edr_StyleRule *rule, int32_t id);      // weight 1
int Edr_StyleRule_setStyleNameSelector(Edr_StyleRule *rule, int32_t id); // weight 10
void Edr_StyleRule_setSpecificity(Edr_StyleRule *rule, int32_t specificity);
// The first node's value, 0 without selectors: a named style's name.
int32_t Edr_StyleRule_getSimpleSelector(const Edr_StyleRule *rule);
// 1 when the last node has exactly this value and these bits.
int Edr_StyleRule_matchSelector(const Edr_StyleRule *rule, int32_t value, uint32_t pseudo);
void Edr_StyleRule_replaceSelector(Edr_StyleRule *rule, int32_t oldValue, int32_t newValue);
void Edr_StyleRule_removeAllSelectors(Edr_StyleRule *rule);

/* ---- properties ---- */

int Edr_StyleRule_addProperty(Edr_StyleRule *rule, const Edr_Style_Property *property);
// Replaces the first property of that type in place unless it is important
// and the new one is not, or the two are equal; appends when there is none.
// *added says whether the rule changed.
int Edr_StyleRule_addPropertyUnique(Edr_StyleRule *rule, const Edr_Style_Property *property, int *added);
// Appends unless a property of that type is there.
int Edr_StyleRule_addPropertyOnce(Edr_StyleRule *rule, const Edr_Style_Property *property);
// Appends copies of other's properties; stops at the first failure.
int Edr_StyleRule_addRule(Edr_StyleRule *rule, const Edr_StyleRule *other);
// For each of other's properties: replaces an unequal one of the same type
// in place; appends a missing one unless onlyExisting. *changed may be null.
int Edr_StyleRule_mergeRule(Edr_StyleRule *rule, const Edr_StyleRule *other, int onlyExisting, int *changed);
// The first property of that type, still the rule's, or null.
Edr_Style_Property *Edr_StyleRule_getProperty(const Edr_StyleRule *rule, int32_t type);
// Its value code; 0 for a null rule or none.
uint16_t Edr_StyleRule_getPropertyValue(const Edr_StyleRule *rule, int32_t type);
void Edr_StyleRule_removeProperty(Edr_StyleRule *rule, int32_t type, int *removed);
// 1 for a null rule or one without properties.
int Edr_StyleRule_isEmpty(const Edr_StyleRule *rule);
// fn(property, isLast, data, &stop) in order until it returns nonzero (the
// result) or sets stop.
typedef int (*Edr_StyleRule_PropertyFn)(Edr_Style_Property *property, int isLast, void *data, int *stop);
int Edr_StyleRule_foreachProperty(Edr_StyleRule *rule, Edr_StyleRule_PropertyFn fn, void *data);
// *node = the rule's KeldaMarquee property node, appending one with a
// default marquee first when there is none. 0 or 1.
int Edr_StyleRule_ensureMarqueeProperty(Edr_StyleRule *rule, Edr_PropertyNode **node);
// Descending order of Edr_Style_compareProperties; later duplicates of a
// type are dropped.
void Edr_StyleRule_sortProperties(Edr_StyleRule *rule);
// Orders two rules by their property lists (a null rule first); only the
// sign means anything.
int Edr_StyleRule_compare(const Edr_StyleRule *a, const Edr_StyleRule *b);
// 1 when both hold the same properties, in any order, counted as multisets.
int Edr_StyleRule_areRulesEqual(const Edr_StyleRule *a, const Edr_StyleRule *b);
