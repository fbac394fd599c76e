// How the control classes read a number from a UI-model value. The parser
// writes flags ("autosize", "multiline", "wrapping") as booleans and
// keywords ("editmode") as integers holding their number; a value the
// application set may also be an integer written as text. Only used inside
// ui/interfaces/.
#pragma once

#include <stdint.h>

#include "ui/model/ui_model_value.h"

// True with number set for an integer, a boolean (1 or 0) or an integer
// text; false, number untouched, for any other kind or a null value.
inline bool IControlModel_numberOf(const UiModel_Value *value, int32_t *number) {
  if (value == nullptr || number == nullptr) return false;
  if (value->kind == UiModel_Value_BoolKind || value->kind == UiModel_Value_IntKind) {
    *number = value->number;
    return true;
  }
  return UiModel_Value_toInt(value, number) != 0;
}
