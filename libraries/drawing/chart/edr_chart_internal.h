// What the chart files share beside their public header: direct reads of
// chart groups and data children, for callers holding the document lock.
#pragma once

#include <stdint.h>

#include "libraries/edr/edr.h"

typedef struct Kelda_Context Kelda_Context;

struct Edr_StyleRule;
struct Edr_Style_Property;

// The group's attribute style rule (borrowed), or null for a non-group or
// a group without one.
const struct Edr_StyleRule *Edr_Chart_Internal_getRule(Edr_Obj object);
// The property a data child (style object) holds, or null.
const struct Edr_Style_Property *Edr_Chart_Internal_getData(Edr_Obj child);
// The value kind of a data child's property, or -1 when child is none.
int Edr_Chart_Internal_dataKind(Edr_Obj child);
// value printed with the number format (index, or code when given),
// zero as a number, at most textLimit units: a new string in *text. The
// number formatter's error, or 1 when it gives no text.
int Edr_Chart_Internal_formatNumber(double value, int32_t formatIndex, const uint16_t *format, int32_t textLimit,
                                   Kelda_Context *context, uint16_t **text);
