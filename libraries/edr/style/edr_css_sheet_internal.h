// The CSS style sheet reader's own steps: a sheet below an import chain and
// one "@import" of the sheet being parsed. Only the reader's files use them.
#pragma once

#include <stddef.h>

#include "libraries/edr/style/edr_css_sheet.h"
#include "libraries/styles/css_internal.h"

// Parses a sheet of n units whose imports hang below chain (null: a new
// chain starting at baseUrl).
int Css_parseSheet(Kelda_Context *context, struct Edr *document, const struct Url *baseUrl, const uint16_t *text,
                   size_t n, struct Edr_StyleSheet *sheet, Css_ImportCallback importCallback, void *importData,
                   const Css_ImportChain *chain);
// One "@import" of the sheet being parsed: the URL text as written. 0, or
// 1 or 51 when the parse must end.
int Css_import(CssParseParams *params, const uint16_t *text, size_t length);
// As css_readStyleSheet and css_readStyleSheetFh, below an import chain.
int Css_readStyleSheetChain(Kelda_Context *context, struct Edr *document, struct Url *url,
                            struct Edr_StyleSheet *sheet, const Css_ImportChain *chain);
int Css_readStyleSheetFhChain(Kelda_Context *context, struct Edr *document, struct Url *url, struct File *file,
                              struct Edr_StyleSheet *sheet, Css_ImportCallback importCallback, void *importData,
                              const Css_ImportChain *chain);
