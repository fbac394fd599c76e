// The DOM style layer's hook for the CSS module: the CSS module registers a
// table of six functions here, through which the document model and the
// editing code read and write style rules as CSS text without depending on
// the CSS module. The table lives in the engine context's CSS-functions slot.
#pragma once

#include <stdint.h>

struct Edr_StyleRule;
struct Css_ParselineExtra;
typedef struct Kelda_Context Kelda_Context;

typedef struct Dom_Style_CssParserFuncs {
  // kind 1: the whole rule as a declaration list; otherwise null.
  uint16_t *(*getRule)(struct Edr_StyleRule *rule, int kind);
  // mode 1 clears the rule first, mode 2 keeps it; other modes do nothing.
  int (*setRule)(Kelda_Context *context, struct Edr_StyleRule *rule, int mode, const uint16_t *text);
  int (*setProp)(struct Edr_StyleRule *rule, const uint16_t *name, const uint16_t *value, void *reserved,
                 Kelda_Context *context, int *changed);
  uint16_t *(*getProp)(struct Edr_StyleRule *rule, const uint16_t *name);
  int (*propToEdrStyle)(const uint16_t *name);
  int (*parselineEx)(Kelda_Context *context, const uint16_t *text, long length,
                     const struct Css_ParselineExtra *extra, struct Edr_StyleRule *rule);
} Dom_Style_CssParserFuncs;

// Stores table (the context owns it from now on), freeing one stored before.
void Dom_Style_registerCssParserFuncs(Kelda_Context *context, Dom_Style_CssParserFuncs *table);
// Frees the stored table and clears the slot.
void Dom_Style_deregisterCssParserFuncs(Kelda_Context *context);
