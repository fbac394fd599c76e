// Layout's reads of computed style. Layout never reads a style property
// directly: these accessors sit on the cascade's single lookup and turn
// what it returns into what layout works with: plain lengths, percentages
// of a containing length, stroke kinds, colours with palettes, gradients and
// opacity applied, and the three edge records of the box model with the
// limits of the reflow mode. They allocate nothing and change nothing but
// their out-parameters. Layout_State_CurrentBlock_init fills the current
// block of a layout state from a block's style.
//
// "Present" results are 1 or 0; out-parameters are written only when the
// result is 1, unless said otherwise.
#pragma once

#include <stdint.h>

#include "libraries/layout/layout_state.h"
#include "libraries/layout/static_object.h"

struct Edr_Style_Context;
typedef struct Edr_Style_Context Edr_Style_Context;

// The stroke attributes of a path.
typedef struct Layout_StrokeAttrs {
  uint8_t flags; // bits 1-2 join, 3-4 start cap, 5-6 end cap
  int32_t width;
  int32_t fixed; // 0x10000
  int32_t capWidth;
  int32_t capLength;
  void *dash; // null here
} Layout_StrokeAttrs;

void Layout_Style_getValue(const Edr_Style_Context *style, int32_t property, int32_t *code);
int Layout_Style_propHasValue(const Edr_Style_Context *style, int32_t property, int32_t code);
int Layout_Style_propHasEitherValue(const Edr_Style_Context *style, int32_t property,
                                    int32_t code1, int32_t code2);
int Layout_Style_getNumber(const Edr_Style_Context *style, int32_t property, int32_t *value);
// Every length layout takes from a style is kept within this many units
// (512 inches, larger than any page a document format allows) either way,
// so that no sum of the lengths of a box, its ancestors' insets and its
// page overflows. The four offsets of a positioned box are taken as they
// stand.
enum { Layout_Style_LengthLimit = 1 << 25 };
int32_t Layout_Style_clampLength(int32_t value);
int Layout_Style_getLength(const Edr_Style_Context *style, int32_t property, int32_t *value);
int Layout_Style_getRelOrAbsLength(const Edr_Style_Context *style, int32_t property,
                                   int32_t *value, int32_t base);
int Layout_Style_getRule(const Edr_Style_Context *style, int32_t property, void **rule);
void *Layout_Style_getString(const Edr_Style_Context *style, int32_t property);
void *Layout_Style_getTransform(const Edr_Style_Context *style, int32_t property);
void *Layout_Style_getColumns(const Edr_Style_Context *style, int32_t property);
int Layout_Style_isBlink(const Edr_Style_Context *style);
int Layout_Style_isHidden(const Edr_Style_Context *style, int collapseHides, int inherited);
int Layout_Style_isOverflowHidden(const Edr_Style_Context *style);
int32_t Layout_Style_getPosition(const Edr_Style_Context *style);
int32_t Layout_Style_getTextAlign(const Edr_Style_Context *style);
int Layout_Style_getLineHeight(const Edr_Style_Context *style, int32_t fontSize, int32_t *value);
int32_t Layout_Style_getStroke(const Edr_Style_Context *style, int32_t property);
// Always writes the colour; standardColour is used when the property holds none.
void Layout_Style_getColor(const Edr_Style_Context *style, int32_t property, Layout_Colour *colour,
                           int standardColour);
int Layout_setOneBorder(Layout_BorderSide *side, const Edr_Style_Context *style,
                        int32_t sideProperty);
void Layout_getStrokeAttrs(const Edr_Style_Context *style, Layout_StrokeAttrs *attributes);
void Layout_Style_getMargins(const Edr_Style_Context *style, Layout_Edges *margins,
                             Layout_Edges *borders, Layout_Edges *padding,
                             int32_t containingWidth);
int Layout_Style_getWidth(const Edr_Style_Context *style, int32_t *width, int contentBox,
                          int32_t containingWidth);
int Layout_Style_getHeight(const Edr_Style_Context *style, int32_t *height, int contentBox,
                           int32_t containingWidth);
// 1 when Display is block-level (marquee, block, compact, drawing, list
// item, run-in, table, cell, row, multi-column, frames, new context block).
int Layout_isDisplayBlock(const Edr_Style_Context *style);
// The rounded percentage of a length (percent 0x640000 is 100 %).
int32_t percentage(int32_t base, int32_t percent);
void Layout_State_CurrentBlock_init(Layout_State *state, const Edr_Style_Context *style,
                                    int32_t leftInset, int32_t rightInset);
