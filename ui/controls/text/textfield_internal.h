// The text field's steps shared between its layout and its editing code.
#pragma once

#include <stdint.h>

#include "ui/controls/text/textfield.h"

void UIControl_TextField_Internal_destroyLines(UIControl_TextField *field);
// Breaks the text into lines and lays them out; errors leave no lines and
// the cursor at 0.
int UIControl_TextField_Internal_createTextItems(UIControl_TextField *field);
// createTextItems when there is text.
int UIControl_TextField_Internal_rebuild(UIControl_TextField *field);
void UIControl_TextField_Internal_layout(UIControl_TextField *field);
// Pixels from line i's left edge to the cursor.
int32_t UIControl_TextField_Internal_lineLengthToCursor(UIControl_TextField *field, int32_t i);
// The character index in line i at x pixels from its left edge.
uint32_t UIControl_TextField_Internal_findIndexInLine(UIControl_TextField *field, int32_t i,
                                                      int32_t x);
int UIControl_TextField_Internal_setFocus(UIControl_Control *field, int flag, int propagate);
