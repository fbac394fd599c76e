/*
 * Creates a group's optional record on first need and later tears it down with the strings, link,
 * rules and attribute lists it holds.
 */
#include "libraries/edr/tree/edr_group.h"

#include "libraries/edr/tree/edr_document.h"
#include "libraries/files/url.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/styles/edr_style_rule.h"

// Returns 0 when the record exists or was just made, 1 when memory ran out; a new record starts
// zeroed.
int Edr_Object_createGroupOptional(Edr_Obj group) {
  Edr_Group *g = Edr_getGroupData(group);
  if (g->optional != nullptr) return 0;
  g->optional = (Edr_GroupOptional *)Pal_Mem_calloc(1, sizeof(Edr_GroupOptional));
  return g->optional == nullptr ? 1 : 0;
}

static void freeAttributes(Edr_Attribute *a) {
  while (a != nullptr) {
    Edr_Attribute *next = a->next;
    Pal_Mem_free(a->name);
    // The value is freed only for kind 0; other kinds leave it alone.
    if (a->kind == 0) Pal_Mem_free(a->value);
    Pal_Mem_free(a);
    a = next;
  }
}

void Edr_GroupOptional_destroy(Edr *doc, Edr_GroupOptional *optional) {
  if (optional == nullptr) return;
  Url_destroy(optional->hyperlink);
  Edr_StyleRule_destroy(optional->attributeRule);
  Edr_Internal_releaseSharedRule(doc, optional->attrStyleRule);
  Edr_Internal_releaseSharedRule(doc, optional->inlineStyleRule);
  freeAttributes(optional->attributes);
  freeAttributes(optional->customProperties);
  Pal_Mem_free(optional->altText);
  Pal_Mem_free(optional->styleNames);
  Pal_Mem_free(optional);
}
