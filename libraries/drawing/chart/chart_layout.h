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

/* ---- drawing primitives ---- */

// Chart drawing: each operation turns chart geometry (relative to an
// origin box, normally the chart's background box) into path objects of
// the layout state's static-object list and grows its block box. Colours
// are 4-byte records; a null colour is not painted. Paths handed over are
// consumed.
struct Layout_State;
struct Wasp_Path;
struct Point;
struct Layout_Item;

int Layout_Chart_displayPathRelative(struct Wasp_Path *path, struct Layout_State *state, const struct Point *position,
                                     const struct Edr_Style_Color *fill, const struct Edr_Style_Gradient *gradient,
                                     const struct Edr_Style_Color *line);
// 8 when both a fill colour and a gradient are given.
int Layout_Chart_displayBoxAbsolute(struct Layout_State *state, const Edr_Chart_Box *box,
                                    const struct Edr_Style_Color *fill, const struct Edr_Style_Gradient *gradient,
                                    const struct Edr_Style_Color *line);
// The box moved by origin's top-left corner and clipped to origin.
int Layout_Chart_displayBoxRelative(struct Layout_State *state, const Edr_Chart_Box *box, const Edr_Chart_Box *origin,
                                    const struct Edr_Style_Color *fill, const struct Edr_Style_Gradient *gradient,
                                    const struct Edr_Style_Color *line);
// width in thousandths (30 gives 0.03 inch).
int Layout_Chart_displayLineRelative(struct Layout_State *state, const struct Point *p1, const struct Point *p2,
                                     const Edr_Chart_Box *origin, const struct Edr_Style_Color *colour, int32_t width);
// A box with 3-D faces of depth: with walls the plot area's left wall,
// floor and back wall; else a column's front face, its top face (outer or
// bar) and its right face (unless a bar that is not outer), each shade
// darker. The last face's result.
int Layout_Chart_displayBox3dRelative(struct Layout_State *state, const Edr_Chart_Box *box,
                                      const Edr_Chart_Box *origin, int32_t depth, int walls,
                                      const struct Edr_Style_Color *fill, const struct Edr_Style_Gradient *gradient,
                                      const struct Edr_Style_Color *line, int outer, int bar);
// A pyramid pointing up (down when negative; right or left for a bar).
int Layout_Chart_displayPyramid3dRelative(struct Layout_State *state, const Edr_Chart_Box *box,
                                          const Edr_Chart_Box *origin, int32_t depth,
                                          const struct Edr_Style_Color *fill,
                                          const struct Edr_Style_Gradient *gradient,
                                          const struct Edr_Style_Color *line, int negative, int bar);
// Whole degrees, 0 straight up, growing clockwise; 8 for an empty box.
int Layout_Chart_displayPieSliceRelative(struct Layout_State *state, const Edr_Chart_Box *box,
                                         const Edr_Chart_Box *origin, int32_t start, int32_t end,
                                         const struct Edr_Style_Color *fill, const struct Edr_Style_Gradient *gradient,
                                         const struct Edr_Style_Color *line);
// A filled ellipse; a fill alpha of 0 is raised to 255 in the caller's record.
int Layout_Chart_displayCircleRelative(struct Layout_State *state, const Edr_Chart_Box *box,
                                       const Edr_Chart_Box *origin, struct Edr_Style_Color *fill,
                                       const struct Edr_Style_Gradient *gradient);
// Marker kinds 256 diamond, 512 square, 768 triangle, 1024 x, 1280 star,
// 1536 circle, 1792 plus, 2048 dot, 2304 dash, 4096 by series index.
int Layout_Chart_displayMarkerRelative(struct Layout_State *state, int32_t kind, const struct Point *point,
                                       const Edr_Chart_Box *origin, const struct Edr_Style_Color *colour,
                                       int32_t series);
int Layout_Chart_Marker_display(struct Layout_State *state, const struct Point *point, const Edr_Chart_Box *origin,
                                const Edr_Chart_Marker *marker, int32_t series);
// With both boxes opens a clip to box; with either missing closes one.
int Layout_Chart_clip(struct Layout_State *state, const Edr_Chart_Box *box, const Edr_Chart_Box *origin);

/* ---- the chart pass ---- */

// Lays out the chart object of item at the current layout position: 16
// without state or item, 1 out of memory, otherwise 0 (other failures
// leave the chart partly drawn).
int Layout_Chart_process(struct Layout_State *state, const struct Layout_Item *item);
// Updates the per-type layouts and axes, then draws the chart. 8 without
// plot area.
int displayChart(struct Layout_State *state, Edr_Chart *chart);

int Layout_Chart_Column_update(Edr_Chart_TypeEntry *entry, struct Layout_State *state, Edr_Chart *chart);
int Layout_Chart_Line_update(Edr_Chart_TypeEntry *entry, struct Layout_State *state, Edr_Chart *chart);
int Layout_Chart_Area_update(Edr_Chart_TypeEntry *entry, struct Layout_State *state, Edr_Chart *chart);
int Layout_Chart_Column_displaySeries(struct Layout_State *state, const Edr_Chart_SeriesCollection *collection,
                                      Edr_Chart *chart, int type);
int Layout_Chart_Line_displaySeries(struct Layout_State *state, const Edr_Chart_SeriesCollection *collection,
                                    Edr_Chart *chart);
int Layout_Chart_Area_displaySeries(struct Layout_State *state, const Edr_Chart_SeriesCollection *collection,
                                    Edr_Chart *chart);
// The two stock elements of category point (step wide): a high-low line
// (width 10 thousandths), and an open-close box filled up or down by
// whether the close is higher, outlined with outline.
int displayStockLine(struct Layout_State *state, const Edr_Chart_Box *plot, const Edr_Chart_ValueAxis *valueAxis,
                     const struct Edr_Style_Color *colour, const Edr_Chart_Box *origin, int32_t point, double high,
                     double low, int32_t step);
int displayStockBox(struct Layout_State *state, const Edr_Chart_Box *plot, const Edr_Chart_Box *background,
                    const Edr_Chart_ValueAxis *valueAxis, const struct Edr_Style_Color *up,
                    const struct Edr_Style_Color *down, const struct Edr_Style_Color *outline, int32_t point,
                    double open, double close, int32_t step);
int Layout_Chart_Pie_draw(struct Layout_State *state, const Edr_Chart_SeriesCollection *collection, Edr_Chart *chart);

// The axes: value scale, category division; then grid lines (under the
// series) and axis lines with tick marks (over columns, under lines).
int Layout_Chart_Axis_update(Edr_Chart_ValueAxis **valueAxis, Edr_Chart_CategoryAxis **categoryAxis,
                             const Edr_Chart_SeriesCollection *collection, const Edr_Chart_TypeEntry *types,
                             const Edr_Chart_Box *chartBox, const Edr_Chart_Box *plot, int32_t textLimit,
                             struct Layout_State *state);
int Layout_Chart_Axis_displayGridLines(struct Layout_State *state, const Edr_Chart_ValueAxis *valueAxis,
                                       const Edr_Chart_CategoryAxis *categoryAxis, const Edr_Chart_Box *chartBox,
                                       const Edr_Chart_Box *plot, int32_t depth, int32_t firstType);
int Layout_Chart_Axis_displayLines(struct Layout_State *state, const Edr_Chart_ValueAxis *valueAxis,
                                   const Edr_Chart_CategoryAxis *categoryAxis, const Edr_Chart_Box *chartBox,
                                   const Edr_Chart_Box *plot, int32_t firstType);

int Layout_Chart_Background_display(struct Layout_State *state, const Edr_Chart_Background *background);
int Layout_Chart_PlotArea_displayFill(struct Layout_State *state, Edr_Chart_PlotArea *plotArea,
                                      const Edr_Chart_Box *background, int32_t depth, const Edr_Chart_Pattern *pattern);
int Layout_Chart_PlotArea_displayBorder(struct Layout_State *state, const Edr_Chart_PlotArea *plotArea,
                                        const Edr_Chart_Box *background);
int32_t Layout_Chart_getChartDepth(const Edr_Chart_View3d *view);
int32_t Layout_Chart_get3dChartEnableFlag(const Edr_Chart_View3d *view);

/* ---- chart text ---- */

struct Layout_TextAttrs;

// Text attributes of properties (font by family, size x 72 in points), a
// new record owned by the caller, or null.
struct Layout_TextAttrs *Layout_Chart_TextProperties_createTextAttrs(const Edr_Chart_TextProperties *properties,
                                                                     struct Layout_State *state);
// One line of text aligned (and turned by the properties' rotation) in box
// relative to origin. With ownsText the text is the object's on success and
// freed when nothing is drawn; on failure it stays the caller's.
int Layout_Chart_displayTextRelative(struct Layout_State *state, const Edr_Chart_TextProperties *properties,
                                     const Edr_Chart_Box *box, const Edr_Chart_Box *origin, uint16_t *text,
                                     int ownsText);
// The text size at which text fits width (0 for an empty text).
int Layout_Chart_fitTextToWidth(struct Layout_State *state, const Edr_Chart_TextProperties *properties,
                                int32_t width, const uint16_t *text, int32_t *size);
// The titles: each frame, then its first text.
int Layout_Chart_Text_display(struct Layout_State *state, const Edr_Chart_Box *background, const Edr_Chart_Text *titles);
// Value labels at the steps and category labels under (or, for bars, left
// of) the category axis.
int Layout_Chart_Axis_displayLabels(struct Layout_State *state, const Edr_Chart_ValueAxis *valueAxis,
                                    const Edr_Chart_CategoryAxis *categoryAxis,
                                    const Edr_Chart_SeriesCollection *collection, int32_t textLimit,
                                    const Edr_Chart_Box *chartBox, const Edr_Chart_Box *plot);

/* ---- legend ---- */

int32_t getCategoryItemCount(const Edr_Chart_SeriesCollection *collection);
int getLongestCategoryLabel(const Edr_Chart_SeriesCollection *collection, Kelda_Context *context, int32_t textLimit,
                            uint16_t **text, int32_t *length);
// A text size (4000 to 8000) at which text fits box, smaller when lines
// lines at twice that pitch would pass available (with limitByLines).
int Layout_Chart_fitTextToBox(struct Layout_State *state, const Edr_Chart_TextProperties *properties,
                              const Edr_Chart_Box *box, const uint16_t *text, int32_t available, int32_t lines,
                              int limitByLines, int32_t *size);
int Layout_Chart_Legend_display(struct Layout_State *state, const Edr_Chart_Legend *legend,
                                const Edr_Chart_Box *background, const Edr_Chart_Box *plot,
                                const Edr_Chart_SeriesCollection *collection, const struct Edr_Style_Palette *palette,
                                int32_t textLimit, int threeD);
