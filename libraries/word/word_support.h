// Colours, border line styles and shading of Word files, shared by the
// reader and the writer: the 17 colour indexes, border types as the
// document's line-style keywords and back, the weights of the shading
// patterns and the colour a Word 97 or Word 2000 shading amounts to.
//
// A colour is four bytes red, green, blue, alpha (255 opaque), packed in a
// uint32_t with red in bits 0-7, as the document's colour properties take
// them.
#pragma once

#include <stdint.h>

#include "libraries/word/word_records.h"

struct Edr_StyleRule;

// Colour of a Word colour index: 0 and 1 black, 2-16 the standard colours,
// 17 transparent, anything above black.
uint32_t MSWord_Edr_Support_getColor(int ico);
// The line-style keyword of a border type (0-25); none for other types.
uint16_t MSWord_Edr_Support_getLineStyle(int brcType);
// The 16-bit border word (type in the high byte) of the first border type
// drawn with the keyword; 0 when none is.
uint16_t MSWord_Edr_Support_getBorderStyle(uint16_t keyword);
// Thousandths of the foreground and background colour in pattern ipat.
void MSWord_Edr_Support_getShadingPercent(int ipat, int *foreground, int *background);
// Weighted mix of two colours, opaque; without colour mode a grey.
uint32_t MSWord_Edr_Support_combineColor(uint32_t foreground, uint32_t background, int foregroundWeight,
                                         int backgroundWeight, int colourMode);
// The colour of a Word 97 (shd80) or Word 2000 (shd) shading, either null.
// No shading gives opaque white, a clear all-automatic Word 97 shading
// transparent white.
uint32_t MSWord_Edr_Support_getTextShadingColor(const WordSHD80 *shd80, const WordSHD *shd, int colourMode);
// The shading colour of cell i of a row.
uint32_t MSWord_Edr_Support_getShadingColor(const WordTAP *tap, int cell, int colourMode);

// Adds the style, colour and width of one border side (0 top, 1 left,
// 2 bottom, 3 right, 6 and 7 the diagonals) to a rule; an absent border
// (type above 230, or type, colour, width and space all 0) adds nothing.
// This works on a document rule, the reader's own form of the border
// conversion.
int MSWord_Edr_Support_addBorder(const WordBRC *brc, int side, struct Edr_StyleRule *rule);

// One property added to a document rule: a keyword, a 16.16 length, a
// number, a colour (red in the low byte).
int MSWord_Rule_addKeyword(struct Edr_StyleRule *rule, int32_t type, uint16_t value);
int MSWord_Rule_addLength(struct Edr_StyleRule *rule, int32_t type, int32_t value);
int MSWord_Rule_addNumber(struct Edr_StyleRule *rule, int32_t type, int32_t value);
int MSWord_Rule_addColour(struct Edr_StyleRule *rule, int32_t type, uint32_t colour);
// The style, colour and width property types of a border side; 0 for a
// side without properties (4, 5 and anything outside 0-7).
int MSWord_Edr_Support_borderProperties(int side, int32_t types[3]);
