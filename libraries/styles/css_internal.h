// Shared between the CSS parser and the value processing: the terms of one
// declaration and the parse parameters.
#pragma once

#include "libraries/styles/css.h"
#include "libraries/styles/css_lexer.h"
#include "libraries/styles/css_tables.h"

enum { CSS_MAX_TERMS = 15 };

typedef struct Css_Term {
  int op;       // separator before the term: 0 whitespace, 1 ",", 2 "/"
  int negative; // a "-" sign preceded it
  Css_Token token; // for "rgb(" the integer holds 0xRRGGBB
} Css_Term;

typedef struct Css_SelectorEntry {
  int32_t components[10]; // keys or the combinator markers; at most 9 used
  uint32_t pseudoClasses[10];
  int32_t specificity;
  int count;
} Css_SelectorEntry;

// The sheets an import is read from, innermost first.
typedef struct Css_ImportChain {
  const struct Url *url;
  const struct Css_ImportChain *parent;
  int depth; // 0 for the sheet the parse began with
} Css_ImportChain;

enum { CSS_MAX_IMPORT_DEPTH = 8 };

typedef struct CssParseParams {
  Kelda_Context *context;
  struct Edr *document;
  struct Edr_StyleSheet *sheet;
  int ruleUsable;
  Css_SelectorEntry *selectors;
  int selectorCount;
  int selectorCapacity;
  Css_ImportCallback importCallback;
  void *importData;
  const struct Url *baseUrl;
  const Css_ImportChain *chain;
  struct Edr_StyleRule *rule;
  int changed;
  Css_LexContext lexer;
  Css_Term terms[CSS_MAX_TERMS];
  int termCount;
  int inFunction;
  const Css_ParselineExtra *extra;
} CssParseParams;

// A shorthand property's map: the style properties it sets, each with the
// kind of value position it takes (the node kinds of css_value.cpp).
typedef struct Css_ShortcutPart {
  int property;
  int flags;
} Css_ShortcutPart;

typedef struct Css_ShortcutMap {
  int propertyIndex;
  const Css_ShortcutPart *parts;
  int count;
} Css_ShortcutMap;

// The shorthand data the engine context keeps in its CSS-data slot (made by
// Css_initialise): the maps of the shorthand properties.
typedef struct Css_ParserData {
  const Css_ShortcutMap *maps;
  int count;
} Css_ParserData;

// A new record over the constant maps, or null; Css_finaliseParserData
// frees it (null allowed).
Css_ParserData *Css_initialiseParserData(void);
void Css_finaliseParserData(Css_ParserData *data);
// The map of a shorthand property index from the engine context's shorthand
// data (the constant maps when Css_initialise has not run); null when the
// property is no shorthand.
const Css_ShortcutMap *Css_getShortcutMap(Kelda_Context *context, int propertyIndex);

// The style property of a property index (extra properties from 133 up).
int Css_getEdrProperty(const CssParseParams *params, int index);
// Processes one declaration's terms. 0, 1 or a rule error.
int Css_processValue(CssParseParams *params, const Css_Term *terms, int count, int propertyIndex, int important,
                     struct Edr_StyleRule *rule, int *added, int *changed);
// Css_processValue, not important, for one value set through the DOM style
// layer.
int Css_updateValue(CssParseParams *params, const Css_Term *terms, int count, int propertyIndex,
                    struct Edr_StyleRule *rule, int *changed);
// Spreads the count values over the shorthand's parts; *accepted is set when
// they fit and were applied. 0, 1 or a rule error.
int Css_shortcutSpecialCase(CssParseParams *params, const Css_Term *terms, const Css_Value *values, int count,
                            int important, struct Edr_StyleRule *rule, int *accepted, int *changed,
                            const Css_ShortcutMap *map);
int Css_addPropertyToRule(CssParseParams *params, const Css_Value *value, int styleProperty, int important,
                          struct Edr_StyleRule *rule, int *changed);
int Css_isNumber(Css_Value *value, const Css_Term *term);
int Css_isColor(Css_Value *value, const Css_Term *term);
// Declarations up to "}" or end of data into params->rule.
int Css_parseDeclarationList(CssParseParams *params);
void Css_cleanupParams(CssParseParams *params);
