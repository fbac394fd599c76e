// The .docx reader: the translation driver that reads a package's parts in
// order and attaches the document record and hooks, and the story-part
// reader that turns w:document (and header and footer parts) into the
// document model while the elements stream past: sections, paragraphs,
// runs, text, breaks, list numbers, tables, hyperlinks and fields.
#pragma once

#include <stdint.h>

#include "libraries/ooxml/wordml/wordml_shared.h"

struct Edr_Object;

// Group types of word-processing documents: the n-th name of the dictionary
// Wordml_Document_Init installs.
enum {
  Wordml_Group_AnchorGroup = 1,
  Wordml_Group_AnchorGroupEnd = 2,
  Wordml_Group_ColumnBreak = 3,
  Wordml_Group_ColumnSection = 4,
  Wordml_Group_Document = 5,
  Wordml_Group_DrawingCanvas = 6,
  Wordml_Group_DrawingChart = 7,
  Wordml_Group_DrawingDiagram = 8,
  Wordml_Group_DrawingPicture = 9,
  Wordml_Group_FieldBegin = 10,
  Wordml_Group_FieldEnd = 11,
  Wordml_Group_Hyperlink = 12,
  Wordml_Group_InlinePictureAdaptor = 13,
  Wordml_Group_PageBreak = 14,
  Wordml_Group_PageNumber = 15,
  Wordml_Group_Paragraph = 16,
  Wordml_Group_ParagraphFrame = 17,
  Wordml_Group_Picture = 18,
  Wordml_Group_Section = 19,
  Wordml_Group_Table = 20,
  Wordml_Group_TableCell = 21,
  Wordml_Group_TableRow = 22,
  Wordml_Group_TableRowGroup = 23,
  Wordml_Group_TextBox = 24,
  Wordml_Group_TextGroup = 25
};

// The document type code of .docx documents.
enum { Wordml_DocType = 309 };

// Failures of a translation other than memory and shutdown.
enum {
  Wordml_Error_Translation = Error_Ooxml + 1 // 30209: the Word document's parts could not be read
};

int Wordml_initialise(void);
int Wordml_finalise(int x);
// Translates the package of the OOXML context into its document; the root
// group is the context's translation data. 0, 1, 51, Ooxml_Error_Parse
// for a part the XML layer refuses, else Wordml_Error_Translation.
int Wordml_translateDoc(Ooxml_Context *ooxml);
// The path (a new 16-bit string) of the first relationship of type
// relationshipType (the full URI) whose target has contentType; null when
// none.
int relsFindPartName(Opc *package, Opc_Rels *rels, const char *relationshipType, const char *contentType,
                     uint16_t **partName);
// Installs the group-name dictionary and the document-wide rules, and makes
// the root group a document group.
int Wordml_Document_Init(Wordml_Context *context);

// Reads one story part into parent: the main document (headerMode 0) or a
// header or footer part (1). 0 or the first error.
int Document_parsePart(Wordml_Context *context, Opc_Part *part, struct Edr_Object *parent, int headerMode);
// The same, with the part's name for its relationships (hyperlinks).
int Document_parsePartNamed(Wordml_Context *context, Opc_Part *part, const uint16_t *partName,
                            struct Edr_Object *parent, int headerMode);
// Appends UTF-8 text to parent: onto its last child when that is a text
// object other than a lone tab, line break or line feed, else as a new one.
int Document_addPrimitiveText(Wordml_Context *context, const char *text, int length, struct Edr_Object *parent);
