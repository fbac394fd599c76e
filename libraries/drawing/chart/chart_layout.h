// Chart layout: turning a captured chart model (edr_chart.h) into
// positions. This part holds the value scale of a chart's value axis (its
// ends, major unit, step count and where the category axis crosses) and the
// value-to-position functions every series layout uses.
//
// Chart coordinates are signed 32-bit integers with y growing downward.
// Values from files may be infinite, not numbers or huge: every conversion
// of a double to chart units clamps (Drawing_toInt), and the major unit is
// kept at least a thousandth of the value range so step and grid-line counts
// stay at most 1,000.
#pragma once

#include <stdint.h>

#include "libraries/drawing/chart/edr_chart.h"

typedef struct Kelda_Context Kelda_Context;

// A value's position between chart coordinates a (at min) and b (at max);
// inverted maps max to a and min to b (vertical positions: larger values
// higher). a when max - min is below the smallest normal double or a == b.
int32_t Layout_Chart_XY_calculateRelativePosition(double value, int32_t a, int32_t b, double min, double max,
                                                  int inverted);
// The same, clamped to a..b.
int32_t Layout_Chart_XY_calculateRelativePositionCropped(double value, int32_t a, int32_t b, double min, double max,
                                                         int inverted);
// The length in chart units of a value span; 0 in the degenerate cases.
int32_t Layout_Chart_XY_calculateRangeSpace(double value, int32_t a, int32_t b, double min, double max);

// A round step for a range: 1, 2 or 5 times a power of ten (1.0 gives 0.1,
// 37 gives 5); 0 for a zero or not finite range.
double calculateStep(double range);

// Chooses the value axis's automatic ends and major unit from the plotted
// values, then its crossing position and step count over plot (relative to
// the chart). Creates the axis when the slot is empty. 16 without slot,
// collection or plot; 8 for a series type above 11; 1 out of memory.
int Layout_Chart_Axis_updateValueAxis(Edr_Chart_ValueAxis **valueAxis, const Edr_Chart_SeriesCollection *collection,
                                      const Edr_Chart_TypeEntry *types, const Edr_Chart_Box *plot);

// The chart coordinate of step index of the axis (x for horizontal, else y),
// and its value in *value (may be null).
int32_t getValueAxisStepPosition(const Edr_Chart_ValueAxis *axis, int32_t index, const Edr_Chart_Box *plot,
                                 double *value, int horizontal);
// The label text of a step value (a new string owned by the caller):
// powers of ten on a logarithmic axis, divided by the display-unit divisor,
// formatted with the axis's number format. 16 without context or out text.
int getValueAxisLabel(const Edr_Chart_ValueAxis *axis, int32_t textLimit, Kelda_Context *context, double value,
                      uint16_t **text);
