// The styles part: document defaults and style definitions with their
// w:basedOn chains, and the resolution of a paragraph's and a run's
// effective properties (defaults, table style, style chain, numbering,
// direct formatting).
#pragma once

#include <stdint.h>

#include "libraries/ooxml/wordml/paragraph_pr.h"
#include "libraries/ooxml/wordml/run_pr.h"
#include "libraries/ooxml/wordml/table_pr.h"
#include "libraries/ooxml/wordml/wordml_shared.h"

struct Edr;
struct Numbering;

enum { Styles_Paragraph = 0, Styles_Character = 1, Styles_Table = 2, Styles_Numbering = 3 };

// Longest w:basedOn chain followed; a chain that comes back to a style
// already applied stops there.
enum { Styles_MaxChain = 64 };

typedef struct StyleDefinition_CondPart {
  TablePr tblPr;
  TableRowPr trPr;
  TableCellPr tcPr;
  ParagraphPr pPr;
  RunPr rPr;
} StyleDefinition_CondPart;

// A table style's table, row and cell parts and its 13 conditional parts;
// its paragraph and run parts are the definition's own records.
typedef struct StyleDefinition_Table {
  TablePr tblPr;
  TableRowPr trPr;
  TableCellPr tcPr;
  StyleDefinition_CondPart parts[13];
} StyleDefinition_Table;

struct Styles;

typedef struct StyleDefinition {
  char *styleId;
  char *name;
  char *basedOn;
  struct Styles *styles;
  int32_t type;
  int32_t custom;
  int32_t isDefault;
  ParagraphPr pPr; // paragraph, table, numbering
  RunPr rPr;       // paragraph, character, table
  StyleDefinition_Table *table; // table styles only
} StyleDefinition;

typedef struct Styles {
  ParagraphPr defaultPPr;
  RunPr defaultRPr;
  StyleDefinition **definitions;
  int32_t count;
  int32_t capacity;
  StyleDefinition *defaults[4];
  struct Edr *document;
  // Definitions with an id, sorted by id and then by position, for lookups;
  // made at the end of the part (null until then, and whenever stale).
  StyleDefinition **index;
  int32_t indexCount;
} Styles;

int Styles_create(struct Edr *document, Styles **out);
void Styles_destroy(Styles *styles);
int Styles_createFromPart(Wordml_Context *context, Opc_Part *part, Styles **out);
int Styles_parsePart(Wordml_Context *context, Styles *styles, Opc_Part *part);
StyleDefinition *Styles_findStyleDefinition(const Styles *styles, const char *styleId);
StyleDefinition *Styles_findDefaultStyleDefinition(const Styles *styles, int32_t type);
ParagraphPr *Styles_DocDefault_getParagraphProperties(Styles *styles);
RunPr *Styles_DocDefault_getRunProperties(Styles *styles);
int Styles_StyleDefinition_initialise(struct Edr *document, StyleDefinition *definition, int32_t type);
void Styles_StyleDefinition_finalise(StyleDefinition *definition);
int StyleDefinition_applyNumberingStyleProperties(const StyleDefinition *definition, ParagraphPr *pPr);
int StyleDefinition_applyParagraphStyleProperties(struct Edr *document, const StyleDefinition *definition,
                                                  struct Numbering *numbering, ParagraphPr *pPr, RunPr *runPr);
int StyleDefinition_applyCharacterStyleProperties(const StyleDefinition *definition, RunPr *runPr);
int Styles_Hierarchy_applyParagraphPr(struct Edr *document, Styles *styles, struct Numbering *numbering,
                                      const ParagraphPr *extraPPr, ParagraphPr *pPr);
int Styles_Hierarchy_applyRunPr(struct Edr *document, Styles *styles, const ParagraphPr *paragraphPPr,
                                const RunPr *extraRunPr, RunPr *runPr);

// The chain of a definition from its root base to itself (at most
// Styles_MaxChain, cut at the first repeat); returns the count.
int StyleDefinition_getChain(const StyleDefinition *definition, const StyleDefinition **chain);
