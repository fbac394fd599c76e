// Paragraph properties: the layered record of a paragraph's formatting
// (w:pPr), its parser, its conversion into style properties and the
// spacing adjustments between neighbouring paragraphs.
#pragma once

#include <stdint.h>

#include "libraries/ooxml/wordml/wordml_shared.h"

// Declares the paragraph formatting record together with the calls that fill it, merge it and turn
// it into style output. A field counts only when its bit in the mask is set, so readers ask
// ParagraphPr_isSet before they trust a value. The parser writes into a record,
// ParagraphPr_applyTo layers one record over another, and the Edr functions work from the result.
// Strings, tabs and borders hang off the record by pointer, which is why each record is bracketed
// by ParagraphPr_initialise and ParagraphPr_finalise.
struct Edr;
struct Edr_StyleRule;
struct Edr_Style_Property;

// Set-mask bits.
enum {
  // The 32 flags fill the 32-bit mask completely, so a further property needs a second mask word
  // or a wider type. The shifts are unsigned because 1 << 31 does not fit a signed int.
  ParagraphPr_RsidRDefault = 1u << 0, ParagraphPr_RsidRPr = 1u << 1, ParagraphPr_Jc = 1u << 2,
  ParagraphPr_PStyle = 1u << 3, ParagraphPr_Left = 1u << 4, ParagraphPr_LeftChars = 1u << 5,
  ParagraphPr_Right = 1u << 6, ParagraphPr_RightChars = 1u << 7, ParagraphPr_FirstLine = 1u << 8,
  ParagraphPr_Hanging = 1u << 9, ParagraphPr_FirstLineChars = 1u << 10, ParagraphPr_HangingChars = 1u << 11,
  ParagraphPr_Tabs = 1u << 12, ParagraphPr_Bidi = 1u << 13, ParagraphPr_LineRule = 1u << 14,
  ParagraphPr_Line = 1u << 15, ParagraphPr_After = 1u << 16, ParagraphPr_Before = 1u << 17,
  ParagraphPr_AfterAuto = 1u << 18, ParagraphPr_BeforeAuto = 1u << 19, ParagraphPr_AfterLines = 1u << 20,
  ParagraphPr_BeforeLines = 1u << 21, ParagraphPr_ContextualSpacing = 1u << 22, ParagraphPr_CnfStyle = 1u << 23,
  ParagraphPr_NumId = 1u << 24, ParagraphPr_Ilvl = 1u << 25, ParagraphPr_Borders = 1u << 26,
  ParagraphPr_WordWrap = 1u << 27, ParagraphPr_RsidP = 1u << 28, ParagraphPr_RsidR = 1u << 29,
  ParagraphPr_SnapToGrid = 1u << 30, ParagraphPr_RsidDel = 1u << 31
};

enum { ParagraphPr_MaxTabs = 64 };

typedef struct ParagraphPr_Tab {
  // A twip is 1/1440 inch, so 720 puts the tab half an inch in.
  int32_t position; // twips
  int32_t leader;   // ST_TabTlc
  int32_t alignment; // ST_TabJc
} ParagraphPr_Tab;

typedef struct ParagraphPr_Border {
  int32_t style; // ST_Border, 25 none
  int32_t side;  // 0 top, 1 left, 2 bottom, 3 right, 4 between
} ParagraphPr_Border;

typedef struct ParagraphPr {
  struct Edr *owner;
  char *pStyle;
  uint32_t mask;
  // The three bits are Bidi, ContextualSpacing and WordWrap, at the same places as in the mask. A
  // property can thus be present and still be off.
  uint32_t value; // bits 13, 22, 27
  uint32_t cnfStyle;
  int32_t left, leftChars, right, rightChars;
  int32_t firstLineChars, hangingChars;
  int32_t firstLine, hanging;
  int32_t line;
  int32_t after, before, afterLines, beforeLines;
  // Here, in ilvl and in jc the marker for an absent value is not zero, so a record that is merely
  // zero-filled does not carry the markers.
  int32_t lineRule; // 3 none
  int32_t afterAuto, beforeAuto;
  ParagraphPr_Tab *tabs;
  int32_t tabCount;
  int32_t tabCapacity;
  int32_t numId;
  int32_t ilvl; // 9 none
  int32_t jc;   // 4 none
  ParagraphPr_Border *borders;
  int32_t borderCount;
  int32_t borderCapacity;
  int32_t rsidP, rsidR, rsidRDefault, rsidRPr, rsidDel;
  int32_t snapToGrid;
} ParagraphPr;

void ParagraphPr_initialise(struct Edr *owner, ParagraphPr *record);
void ParagraphPr_finalise(ParagraphPr *record);
int ParagraphPr_isSet(const ParagraphPr *record, uint32_t bit);
int ParagraphPr_setPStyle(ParagraphPr *record, const char *styleId);
void ParagraphPr_setNumPr(ParagraphPr *record, int32_t numId, int32_t level);
void ParagraphPr_getNumPr(const ParagraphPr *record, int32_t *numId, int32_t *level);
void ParagraphPr_NumPr_applyTo(const ParagraphPr *source, ParagraphPr *target);
// Replaces the tab at the same position or inserts in order; at most
// ParagraphPr_MaxTabs distinct positions are kept (further ones are
// dropped).
int ParagraphPr_addTab(ParagraphPr *record, int32_t position, int32_t leader, int32_t alignment);
void ParagraphPr_getTab(const ParagraphPr *record, int32_t index, int32_t *position, int32_t *leader,
                        int32_t *alignment);
void ParagraphPr_setTabByIndex(ParagraphPr *record, int32_t index, int32_t position, int32_t leader,
                               int32_t alignment);
// The side comes before the style here, the reverse of the field order in ParagraphPr_Border. Both
// are int32_t, so swapped arguments compile without a warning.
int ParagraphPr_addBorder(ParagraphPr *record, int32_t side, int32_t style);
void ParagraphPr_getBorder(const ParagraphPr *record, int32_t index, int32_t *side, int32_t *style);
int ParagraphPr_setRsidP(ParagraphPr *record, const char *text);
int ParagraphPr_setRsidR(ParagraphPr *record, const char *text);
int ParagraphPr_setRsidRDefault(ParagraphPr *record, const char *text);
int ParagraphPr_setRsidRPr(ParagraphPr *record, const char *text);
int ParagraphPr_setRsidDel(ParagraphPr *record, const char *text);
// The source comes first and is const; the target is the one changed. ParagraphPr_NumPr_applyTo
// uses the same order.
int ParagraphPr_applyTo(const ParagraphPr *source, ParagraphPr *target);

// The type is opaque, so callers hold it only by pointer, from ParagraphPr_Ml_create to
// ParagraphPr_Ml_destroy.
typedef struct ParagraphPr_Ml ParagraphPr_Ml;
int ParagraphPr_Ml_create(Wordml_Context *context, char **namespaceState, ParagraphPr_Ml **parser);
int ParagraphPr_Ml_parseElement(ParagraphPr_Ml *parser, const Wordml_Element *element, ParagraphPr *record);
int ParagraphPr_Ml_parsePBdr(ParagraphPr_Ml *parser, const Wordml_Element *element, ParagraphPr *record);
void ParagraphPr_Ml_destroy(ParagraphPr_Ml *parser);
// Whether the parser reads elements of the tag id (others are left to the
// caller).
int ParagraphPr_Ml_reads(const ParagraphPr_Ml *parser, OoxmlTagId tag);

int ParagraphPr_Edr_transformToStyleRule(const ParagraphPr *record, struct Edr_StyleRule **rule);
int ParagraphPr_Edr_addSnapToGrid(const ParagraphPr *record, struct Edr_StyleRule *rule, int suppress);
// Both records are passed non-const, unlike in the two converters above, so a caller must not
// count on either staying unchanged.
void ParagraphPr_Edr_updateSpacing(ParagraphPr *current, ParagraphPr *previous, struct Edr_Style_Property *property);
void ParagraphPr_Edr_updateListSpacing(ParagraphPr *current, ParagraphPr *previous,
                                       struct Edr_Style_Property *property);
