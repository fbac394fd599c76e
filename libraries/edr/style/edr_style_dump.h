// Diagnostic dumps of style sheets, rules and properties as text on a
// numbered debug stream (ufprintfchar: streams 0-2 are written, others
// dropped). Nothing reads the text back; URLs are printed without their
// user information.
#pragma once

#include <stdint.h>

#include "libraries/styles/edr_style.h"

struct Ustrdict;
struct Edr_StyleRule;
struct Edr_StyleSheet;

typedef struct Edr_Style_DumpState {
  int32_t sheetNumber;
  struct Ustrdict *dictionary; // names selector nodes; null prints their ids
  int stream;
  int addresses; // print each rule's address
} Edr_Style_DumpState;

// "Stylesheet n[ disabled]:", its source URL, its origin, then every rule.
void Edr_Style_dumpSheet(struct Edr_StyleSheet *sheet, const Edr_Style_DumpState *state);
// The selector chain (when selectors is set) ended by ": ", a line break,
// then the properties one a line, indented four columns further.
void Edr_Style_dumpRule(struct Ustrdict *dictionary, const struct Edr_StyleRule *rule, int indent, int selectors,
                        int stream);
// "[(Important) ]Name = value" without a line break.
void Edr_Style_dumpProperty(const Edr_Style_Property *p, int stream, int indent);
// count properties separated by ",\n".
void Edr_Style_dumpPropertyArray(const Edr_Style_Property *props, int count, int stream, int indent);
