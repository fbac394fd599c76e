// The value scale of a chart's value axis and the value-to-position
// functions of the chart layout.
#include "libraries/drawing/chart/chart_layout.h"

#include <float.h>

#include "libraries/drawing/chart/edr_chart_internal.h"
#include "libraries/drawing/drawing_layout_internal.h"
#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/platform/runtime/pal_maths.h"
#include "libraries/strings/text/ustring.h"

namespace {

// Two doubles within this of each other count as equal to zero.
const double chartEpsilon = 2.220446049250313e-16;
// The most steps (and grid lines) a value axis gets.
const double chartMaxSteps = 1000.0;
// Ends are kept within this, so that sums and extents stay finite.
const double chartMaxEnd = 1e300;

// Infinity minus infinity and NaN minus NaN are both NaN, which never equals 0, so one comparison
// rejects both.
int chartFinite(double v) { return v - v == 0; }

// DBL_MIN is the smallest normal double, so just zero and subnormal values pass. This guards
// divisions; chartEpsilon is the far wider tolerance for rounding residue.
int chartIsZero(double v) { return v > -DBL_MIN && v < DBL_MIN; }

// NaN fails both comparisons and comes back unchanged, so test with chartFinite first where it can
// occur.
double chartClampEnd(double v) { return v > chartMaxEnd ? chartMaxEnd : v < -chartMaxEnd ? -chartMaxEnd : v; }

// The integer part and whether there is a fraction.
double chartWhole(double v, int *fraction) {
  double whole = 0;
  double rest = Pal_modf(v, &whole);
  *fraction = rest != 0;
  return whole;
}

int chartIsBar(const Edr_Chart_SeriesCollection *c) {
  return c != nullptr && c->count > 0 && c->series[0].chartType == Edr_Chart_Kind_Bar;
}

} // namespace

int32_t Layout_Chart_XY_calculateRelativePosition(double value, int32_t a, int32_t b, double min, double max,
                                                  int inverted) {
  double d = max - min;
  if ((d > -DBL_MIN && d < DBL_MIN) || a == b || !chartFinite(d)) return a;
  double k = ((double)b - (double)a) / d;
  return inverted ? Drawing_toInt((double)b - (value - min) * k) : Drawing_toInt((double)a + (value - min) * k);
}

int32_t Layout_Chart_XY_calculateRelativePositionCropped(double value, int32_t a, int32_t b, double min, double max,
                                                         int inverted) {
  int32_t p = Layout_Chart_XY_calculateRelativePosition(value, a, b, min, max, inverted);
  int32_t lo = a < b ? a : b, hi = a < b ? b : a;
  return p < lo ? lo : p > hi ? hi : p;
}

// A length, not a position: min is not subtracted from value. 20 on a 0..100 axis over 4000 units
// gives 800. The result is negative when a..b or min..max runs backwards.
int32_t Layout_Chart_XY_calculateRangeSpace(double value, int32_t a, int32_t b, double min, double max) {
  double d = max - min;
  if ((d > -DBL_MIN && d < DBL_MIN) || a == b || !chartFinite(d)) return 0;
  return Drawing_toInt(((double)b - (double)a) / d * value);
}

// Brings x into the range above 5 up to 100, then picks 1, 2, 5 or 10 times the scale, so that x
// holds between 4 and 10 steps. 105 becomes 10.5 at scale 10 and gives 20; 3 becomes 30 at scale
// 0.1 and gives 0.5.
double calculateStep(double x) {
  if (chartIsZero(x) || !chartFinite(x)) return 0.0;
  if (x < 0) x = -x;
  double scale = 1.0;
  // Zero and infinity have returned above; zero would keep this loop running for ever, and
  // infinity the next one.
  while (x <= 5) {
    x *= 10;
    scale /= 10;
  }
  while (x > 100) {
    x /= 10;
    scale *= 10;
  }
  return x > 50 ? 10 * scale : x > 20 ? 5 * scale : x > 10 ? 2 * scale : scale;
}

// Settles the ends first, then the major unit, then crossing and stepCount, since each depends on
// the ones before. Ends the file gives stay where they are, and automatic ones move around them.
int Layout_Chart_Axis_updateValueAxis(Edr_Chart_ValueAxis **slot, const Edr_Chart_SeriesCollection *collection,
                                      const Edr_Chart_TypeEntry *types, const Edr_Chart_Box *plot) {
  if (slot == nullptr || collection == nullptr || plot == nullptr) return Error_MissingArgument;
  if (*slot == nullptr && (*slot = Edr_Chart_ValueAxis_create()) == nullptr) return Error_OutOfMemory;
  Edr_Chart_ValueAxis *a = *slot;
  // Ends and units a file fixed but that are no numbers count as automatic.
  if (!a->autoMinimum && !chartFinite(a->minimum)) a->autoMinimum = 1;
  if (!a->autoMaximum && !chartFinite(a->maximum)) a->autoMaximum = 1;
  if (!a->autoMajorUnit && (!chartFinite(a->majorUnit) || a->majorUnit <= 0)) a->autoMajorUnit = 1;
  if (!a->autoMinimum) a->minimum = chartClampEnd(a->minimum);
  if (!a->autoMaximum) a->maximum = chartClampEnd(a->maximum);
  // With both ends given, the data has no say and just the unit may need deriving.
  if (!a->autoMinimum && !a->autoMaximum) {
    if (a->autoMajorUnit) a->majorUnit = calculateStep(a->maximum - a->minimum);
  } else {
    double lo = 0, hi = 0;
    int any = 0;
    for (int t = 0; t < Edr_Chart_Kind_Count; t++)
      if (t != Edr_Chart_Kind_Pie && t != Edr_Chart_Kind_Doughnut && t != Edr_Chart_Kind_None &&
          collection->perType[t] > 0)
        any = 1;
    if (any) {
      // The limits start inside out so that the first series replaces both; if no series does, lo
      // stays above hi and both fall back to 0.
      lo = DBL_MAX;
      hi = -DBL_MAX;
      for (int32_t s = 0; s < collection->count; s++) {
        const Edr_Chart_Series *series = &collection->series[s];
        if (series->chartType < 0 || series->chartType >= Edr_Chart_Kind_Count) return Error_BadArgument;
        if (!Edr_Chart_Series_isXy(series)) continue;
        double min = 0, max = 0;
        int err = Edr_Chart_SeriesCollection_getLimits(collection, s, types, &min, &max);
        if (err != 0) return err;
        if (min < lo) lo = min;
        if (max > hi) hi = max;
      }
      if (lo > hi) lo = hi = 0;
      lo = chartClampEnd(lo);
      hi = chartClampEnd(hi);
    }
    // An automatic end reaches at least to zero, so data from 40 to 90 gets an axis that starts at
    // 0.
    if (a->autoMinimum && lo > 0) lo = 0;
    if (a->autoMaximum && hi < 0) hi = 0;
    if (a->autoMinimum) a->minimum = lo;
    if (a->autoMaximum) a->maximum = hi;
    // A range without length would leave nothing to divide by, so it is widened by 1 at an
    // automatic end.
    if (a->maximum - a->minimum == 0) {
      if (!a->autoMinimum)
        a->maximum = a->minimum + 1;
      else if (!a->autoMaximum)
        a->minimum = a->minimum - 1;
      else
        a->maximum = a->maximum + 1;
      if (a->autoMajorUnit)
        a->majorUnit = calculateStep(1.0);
      else if (a->majorUnit > a->maximum)
        a->majorUnit = a->maximum;
    } else {
      // The given end stays and the automatic one goes the same distance to its proper side: a
      // given minimum of 50 over data up to 30 has span 20 and gets the maximum 70.
      if (a->maximum < a->minimum) {
        double span = a->minimum - a->maximum;
        if (!a->autoMinimum)
          a->maximum = a->minimum + span;
        else if (!a->autoMaximum)
          a->minimum = a->maximum - span;
        else {
          double t = a->minimum;
          a->minimum = a->maximum;
          a->maximum = t;
        }
      }
      lo = a->minimum;
      hi = a->maximum;
      // Five percent of headroom is added before rounding to units. For 0..100, positive is 105,
      // the unit 20, and 105 / 20 = 5.25 rounds up to 6 units, so the axis ends at 120.
      double positive = hi <= 0 ? 0 : lo <= 0 ? 1.05 * hi : 1.05 * (hi - lo);
      double negative = lo >= 0 ? 0 : hi >= 0 ? 1.05 * lo : 1.05 * (hi - lo);
      if (a->autoMajorUnit) a->majorUnit = calculateStep(Pal_fabs(negative) + positive);
      double floorUnit = (a->maximum - a->minimum) / chartMaxSteps;
      if (a->majorUnit < floorUnit) a->majorUnit = floorUnit;
      int fraction = 0;
      if (a->autoMinimum && !chartIsZero(a->minimum) && a->majorUnit > 0) {
        if (a->minimum < 0) {
          // Adding the 0 or 1 in fraction rounds up, so the end moves outwards to a whole unit:
          // -31.5 with unit 20 gives n = 2 and minimum -40.
          double n = chartWhole(Pal_fabs(negative / a->majorUnit), &fraction) + fraction;
          a->minimum = a->maximum >= 0 ? -n * a->majorUnit : a->maximum - n * a->majorUnit;
        } else {
          double n = chartWhole(a->minimum / a->majorUnit, &fraction);
          if (n != 0 && fraction) n -= 1;
          a->minimum = n * a->majorUnit;
        }
      }
      if (a->autoMaximum && !chartIsZero(a->maximum) && a->majorUnit > 0) {
        if (a->maximum < 0) {
          double n = chartWhole(Pal_fabs(a->maximum / a->majorUnit), &fraction);
          if (n != 0 && fraction) n -= 1;
          a->maximum = -n * a->majorUnit;
        } else {
          double n = chartWhole(positive / a->majorUnit, &fraction) + fraction;
          a->maximum = a->minimum <= 0 ? n * a->majorUnit : a->minimum + n * a->majorUnit;
        }
      }
    }
  }
  // Repeated here because rounding may have widened the range and the branch for two given ends
  // has no such limit. Given ends may run backwards, hence the sign change.
  double floorUnit = (a->maximum - a->minimum) / chartMaxSteps;
  if (floorUnit < 0) floorUnit = -floorUnit;
  if (a->majorUnit < floorUnit) a->majorUnit = floorUnit;

  // Crossing and steps.
  int bar = chartIsBar(collection);
  int32_t from = bar ? plot->x0 : plot->y0, to = bar ? plot->x1 : plot->y1;
  // With negative values the category axis crosses at zero, kept inside the plot; otherwise it
  // lies on the left edge for bars and the bottom edge for columns.
  if (a->minimum < 0)
    a->crossing = Layout_Chart_XY_calculateRelativePositionCropped(0, from, to, a->minimum, a->maximum, !bar);
  else
    a->crossing = bar ? plot->x0 : plot->y1;
  a->stepCount = 0;
  if (!chartIsZero(a->majorUnit)) {
    // Steps are counted in layout units: 0..120 by 20 over 6000 units gives s = 1000 and 6 steps.
    // A step that rounds below one unit leaves stepCount at 0.
    int32_t s = Layout_Chart_XY_calculateRangeSpace(a->majorUnit, from, to, a->minimum, a->maximum);
    int64_t range = (int64_t)to - from;
    if (range < 0) range = -range;
    if (s < 0) s = -s;
    if (s >= 1 && range >= s) a->stepCount = (int32_t)(range / s);
    // Rounded step lengths may fit once more than the unit allows.
    if (a->stepCount > (int32_t)chartMaxSteps) a->stepCount = (int32_t)chartMaxSteps;
  }
  return 0;
}

int32_t getValueAxisStepPosition(const Edr_Chart_ValueAxis *axis, int32_t index, const Edr_Chart_Box *plot,
                                 double *value, int horizontal) {
  if (axis == nullptr || plot == nullptr) return 0;
  double v = axis->minimum + index * axis->majorUnit;
  // Rounding can leave a residue where zero is meant: -0.3 + 3 * 0.1 gives about 5.6e-17, which
  // would otherwise reach the label.
  if (!(axis->maximum > -chartEpsilon && axis->maximum < chartEpsilon) && v > -chartEpsilon && v < chartEpsilon)
    v = 0;
  if (value != nullptr) *value = v;
  if (horizontal) return Layout_Chart_XY_calculateRelativePosition(v, plot->x0, plot->x1, axis->minimum, axis->maximum, 0);
  return Layout_Chart_XY_calculateRelativePosition(v, plot->y0, plot->y1, axis->minimum, axis->maximum, 1);
}

int getValueAxisLabel(const Edr_Chart_ValueAxis *axis, int32_t textLimit, Kelda_Context *context, double value,
                      uint16_t **text) {
  if (context == nullptr || text == nullptr) return Error_MissingArgument;
  *text = nullptr;
  if (axis == nullptr) return Error_MissingArgument;
  // Logarithmic axes hold exponents, so the power comes before the display unit: 3 becomes 1000,
  // and a divisor of 1000 then shows 1.
  if (axis->logarithmic) value = Pal_pow(10.0, value);
  if (axis->displayUnits && axis->divisor != 0) value /= axis->divisor;
  return Edr_Chart_Internal_formatNumber(value, axis->formatIndex, axis->format, textLimit, context, text);
}
