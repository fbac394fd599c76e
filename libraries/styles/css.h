// CSS entry points: declaration lists and single property values parsed
// into style rules. Style text comes from documents: every entry point takes
// hostile input and answers 0 or an error code (1 out of memory, 8 unknown
// property name).
#pragma once

#include <stddef.h>
#include <stdint.h>

struct Edr_StyleRule;
struct Css_Value;
typedef struct Kelda_Context Kelda_Context;

// Called for each value before it joins the rule; clearing *keep drops it, a
// nonzero result ends the parse with that code.
typedef int (*Css_PropertyFilter)(int styleProperty, const struct Css_Value *value, intptr_t word, void *filterData,
                                  int *keep);

typedef struct Css_ParselineExtra {
  Css_PropertyFilter propertyFilter;
  // Names beyond the CSS table: entry n is {name, style property}; a
  // declaration naming it gives the style property.
  const struct Css_ExtraProperty *extraProperties;
  int extraPropertyCount;
  void *filterData;
} Css_ParselineExtra;

typedef struct Css_ExtraProperty {
  const char *name;
  int styleProperty;
} Css_ExtraProperty;

struct Edr;
struct Edr_StyleSheet;
struct File;
struct Url;

// Receives an "@import" URL, resolved against the importing sheet's base
// (the callback owns it), and the importing sheet's origin; a result of 1
// or 51 ends the parse.
typedef int (*Css_ImportCallback)(struct Url *url, void *importData, int32_t origin);

// Parses a declaration list (no braces) of length units (-1: 0-terminated)
// into rule. extra may be null.
int css_parselineEx(Kelda_Context *context, const uint16_t *text, long length, const Css_ParselineExtra *extra,
                    struct Edr_StyleRule *rule);
int css_parseline(Kelda_Context *context, const uint16_t *text, long length, struct Edr_StyleRule *rule);
// Parses value as the one value of the property name and applies it to rule
// (never important). 8 when name is no CSS property.
int Css_EdrStyleRule_setProperty(Kelda_Context *context, struct Edr_StyleRule *rule, const uint16_t *name,
                                 size_t nameLength, const uint16_t *value, size_t valueLength, int *changed);
