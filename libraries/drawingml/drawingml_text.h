// DrawingML text bodies: paragraphs (a:p with their runs, breaks and
// fields) into paragraph and run groups with inline style rules, list
// styles into style-sheet rules selected by "TxLevel-<n>" group types, and
// the text of date fields in thirteen formats in English, Japanese and
// Chinese.
#pragma once

#include <stdint.h>

#include "libraries/ooxml/node_tree.h"
#include "libraries/ooxml/ooxml_context.h"

struct Drawingml_Theme;
struct Edr;
struct Edr_Object;
struct Edr_StyleRule;
struct Pal_tm;

// File type ids of the OOXML documents.
enum { Drawingml_FileType_Docx = 45, Drawingml_FileType_Pptx = 46, Drawingml_FileType_Xlsx = 48 };

// Where properties come from (changes the defaults written).
enum {
  Drawingml_Source_Shape = 0,        // a shape or table cell outside a presentation
  Drawingml_Source_DefaultText = 1,  // a presentation's default text style
  Drawingml_Source_Master = 2,       // master text styles and a shape's own list styles
  Drawingml_Source_Placeholder = 3,  // placeholder list styles of layouts and masters
  Drawingml_Source_Slide = 4         // a shape or table cell of a presentation
};

// Emits paragraph as the last child of textGroup. 32769 for a null argument,
// a node that is not a:p or a level above 9; 32768 when a:pPr is not the
// first child.
int DrawingML_processText(Ooxml_Context *ooxml, struct Drawingml_Theme *theme, int32_t slideNumber,
                          NodeMngr_Node *paragraph, struct Edr_Object *textGroup);
// A new rule in *rule with the paragraph properties of node; on failure
// *rule is destroyed and cleared.
int DrawingML_read_paraProps(Ooxml_Context *ooxml, struct Drawingml_Theme *theme, NodeMngr_Node *node,
                             struct Edr_StyleRule **rule, int source);
int DrawingML_read_charProps(Ooxml_Context *ooxml, struct Drawingml_Theme *theme, NodeMngr_Node *node,
                             struct Edr_StyleRule **rule, int source);
// One rule per level element of node into the document's style sheet, each
// selected by the names (ended by 0) and its level's name.
int DrawingML_read_ListStyles(Ooxml_Context *ooxml, struct Drawingml_Theme *theme, NodeMngr_Node *node,
                              const int32_t *names, int source);
// The interned "TxLevel-<level>"; 32769 above 9.
int DrawingML_getTxLevelRef(struct Edr *doc, int level, int32_t *name);

// The text of a date field: 1 and a new string in *out (the caller frees
// it), or 0 when the type is shorter than nine characters or memory ran out.
int DrawingML_getDateFormat(NodeMngr_Node *field, const struct Pal_tm *time, const char *type, uint16_t **out);
// The date and time of time in layout format (2 to 13, others the default
// layout) for language ("ja-JP" Japanese, "zh-CN" Chinese, anything else or
// null English): 1 and a new string in *out, or 0 when memory ran out.
int Drawingml_formatDate(int format, const char *language, const struct Pal_tm *time, uint16_t **out);
