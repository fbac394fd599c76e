// Section properties: the page set-up of a section (w:sectPr) as a layered
// record, its parser and its conversion into the section's page rule.
#pragma once

#include <stdint.h>

#include "libraries/ooxml/wordml/wordml_shared.h"

struct Edr_StyleRule;

enum {
  SectionPr_PageWidth = 1u << 2, SectionPr_PageHeight = 1u << 3, SectionPr_Top = 1u << 4,
  SectionPr_Right = 1u << 5, SectionPr_Bottom = 1u << 6, SectionPr_Left = 1u << 7,
  SectionPr_Header = 1u << 8, SectionPr_Footer = 1u << 9, SectionPr_TitlePage = 1u << 10,
  SectionPr_Bidi = 1u << 11, SectionPr_Columns = 1u << 12, SectionPr_PgNumFmt = 1u << 13,
  SectionPr_RsidR = 1u << 14, SectionPr_RsidRPr = 1u << 15, SectionPr_RsidSect = 1u << 16,
  SectionPr_GridLines = 1u << 17, SectionPr_GridLinesAndChars = 1u << 18, SectionPr_GridSnapToChars = 1u << 19,
  // A w:docGrid was read (of any type), and with it a character pitch.
  SectionPr_DocGrid = 1u << 20, SectionPr_GridCharSpace = 1u << 21,
  // w:pgSz's orientation and paper code and w:pgMar's gutter were read.
  SectionPr_Orient = 1u << 22, SectionPr_PaperCode = 1u << 23, SectionPr_Gutter = 1u << 24
};

// Above this many columns the columns property is dropped.
enum { SectionPr_MaxColumns = 64 };

typedef struct SectionPr_Col {
  int32_t space; // twips after the column
  int32_t width;
} SectionPr_Col;

typedef struct SectionPr {
  char *relIds[6]; // even header, even footer, default header, default footer, first header, first footer
  int32_t pageWidth, pageHeight;
  int32_t top, right, bottom, left;
  int32_t header, footer;
  int32_t orient;    // 0 portrait, 1 landscape
  int32_t paperCode; // w:pgSz w:code
  int32_t gutter;    // twips
  SectionPr_Col *cols;
  int32_t colCount; // w:num
  int32_t colSpace;
  int32_t colEntries;
  int32_t colCapacity;
  int32_t equalWidth;
  int32_t separator;
  int32_t gridType;
  int32_t gridLinePitch;
  int32_t gridCharSpace;
  uint32_t mask;
  uint32_t value; // title page bit 10, right-to-left bit 11
  int32_t pgNumFmt;
  char *rsidR, *rsidRPr, *rsidSect;
  // The children of w:sectPr the parser does not read (the break type, form
  // protection, text direction and the like), kept as read for saving: an
  // XmlTree whose root holds them, or null.
  void *kept;
} SectionPr;

void SectionPr_initialise(SectionPr *record);
void SectionPr_finalise(SectionPr *record);
int SectionPr_setHeaderFooterRelIds(SectionPr *record, const char *relationshipId, int slot);
int SectionPr_applyHdrFtrRef(const SectionPr *source, SectionPr *target);
int SectionPr_setRsidR(SectionPr *record, const char *text);
int SectionPr_setRsidRPr(SectionPr *record, const char *text);
int SectionPr_setRsidSect(SectionPr *record, const char *text);
int SectionPr_Cols_addCol(SectionPr *record, int32_t space, int32_t width);
int SectionPr_Cols_getCol(const SectionPr *record, int32_t index, int32_t *space, int32_t *width);
int SectionPr_applyTo(const SectionPr *source, SectionPr *target);

typedef struct SectionPr_Ml SectionPr_Ml;
int SectionPr_Ml_create(Wordml_Context *context, char **namespaceState, SectionPr_Ml **parser);
int SectionPr_Ml_parseElement(SectionPr_Ml *parser, const Wordml_Element *element, SectionPr *record);
void SectionPr_Ml_destroy(SectionPr_Ml *parser);
// Whether the parser reads elements of the tag id (others are left to the
// caller).
int SectionPr_Ml_reads(const SectionPr_Ml *parser, OoxmlTagId tag);

// The section's page rule, always a new rule in *rule.
int SectionPr_Edr_transformToStyleRule(const SectionPr *record, struct Edr_StyleRule **rule);
