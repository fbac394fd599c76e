// Charts of binary workbooks: the chart model a chart substream is read
// into, the reader of the substream's records, the data references of its
// series, and the turning of a read chart into the document's chart objects
// (a chart sheet of its own, or a chart placed over a worksheet's cells).
//
// The model mirrors the chart records: one chart with its chart-area and
// plot-area frames, a primary axis group (category, value and series axes),
// an optional secondary group, a legend, a title, the chart type with its
// options, 3-D settings and the series, whose names, values and categories
// are value vectors filled from the chart's cached cells and refreshed from
// the worksheet cells they name. Lengths are 1/65536 inch; positions inside
// a chart (axis groups, legend, text boxes) are 1/4000 of the chart's width
// or height. A chart owns everything hanging from it.
//
// Every record is outside data: counts and lengths are checked against the
// record body and the substream, nested BEGIN/END blocks are skipped by
// counting, and a damaged chart ends with a code.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/styles/edr_style_values.h"

struct Edr_Chart_Reference;
struct Escher_FillDescription;
typedef struct Kelda_Context Kelda_Context;
typedef struct Edr Edr;
typedef struct Excel_Reader Excel_Reader;
typedef struct Excel_Sheet Excel_Sheet;

/* ---- the model ---- */

typedef struct Chart_LineFormat {
  Edr_Style_Color colour; // alpha 255
  uint16_t colourIndex;
  int32_t pattern; // 0 solid ... 5 none
  int32_t weight;  // -1 hairline, 0 single, 1 double, 2 triple
  uint16_t flags;  // bit 0 automatic
} Chart_LineFormat;

typedef struct Chart_AreaFormat {
  Edr_Style_Color foreground, background;
  uint16_t pattern;
  uint16_t foregroundIndex, backgroundIndex;
  uint16_t flags; // bit 0 automatic
} Chart_AreaFormat;

typedef struct Chart_MarkerFormat {
  Edr_Style_Color foreground, background;
  int32_t type; // 0 none, 1 square ... 9 plus
  uint16_t foregroundIndex, backgroundIndex;
  int32_t size;
} Chart_MarkerFormat;

typedef struct Chart_Frame {
  uint16_t type;
  Chart_LineFormat line;
  Chart_AreaFormat area;
  struct Escher_FillDescription *fill; // owned, or null
} Chart_Frame;

typedef struct Chart_Text {
  uint16_t *text; // owned, or null
  Edr_Style_Color colour;
  uint16_t colourIndex;
  int16_t rotation; // BIFF8 only
  uint8_t horizontalAlign, verticalAlign;
  int32_t box[4];
} Chart_Text;

typedef struct Chart_ValueRange {
  double minimum, maximum, major, minor, crossing;
  uint16_t flags; // 0 auto minimum, 1 maximum, 2 major, 3 minor, 4 crossing, 5 logarithmic
} Chart_ValueRange;

typedef struct Chart_Axis {
  Chart_ValueRange *valueRange; // owned, or null
  int32_t majorTick, minorTick, labelPosition;
  Edr_Style_Color labelColour;
  Chart_LineFormat *lines[4]; // axis line, major and minor gridlines, walls
  double extraValue;          // the largest finite double when unset
  Chart_Text *title;
  uint16_t formatIndex;
  uint16_t fontHeight;
} Chart_Axis;

struct Chart;

typedef struct Chart_AxisGroup {
  Chart_Axis *category, *value, *series;
  int32_t x, y, width, height; // 1/4000
  struct Chart *chart;         // the owner, once AXESUSED named it
} Chart_AxisGroup;

typedef struct Chart_Legend {
  int32_t x, y, width, height;
  uint8_t type, spacing;
  uint16_t flags; // bit 4 vertical
  Chart_Frame frame;
} Chart_Legend;

// One cell of a value vector.
enum { Chart_Cell_Empty = 0, Chart_Cell_Number = 1, Chart_Cell_Text = 2 };

typedef struct Chart_Cell {
  int32_t kind;
  union {
    double number;
    uint16_t *text; // owned
  } value;
} Chart_Cell;

typedef struct Chart_Values {
  uint32_t count;
  Chart_Cell *cells; // null for a count of 0
} Chart_Values;

typedef struct Chart_DataFormat {
  uint16_t pointIndex; // 0xFFFF the whole series
  uint16_t seriesIndex, seriesOrder;
  Chart_LineFormat *line;
  Chart_AreaFormat *area;
  Chart_MarkerFormat *marker;
  struct Escher_FillDescription *fill;
  uint16_t explosion;
  struct Chart_DataFormat *next;
} Chart_DataFormat;

// The link of a series to its name, values or categories.
typedef struct Chart_SeriesData {
  uint32_t recordOffset;    // stream offset of the AI header
  uint16_t formatIndex;
  const uint16_t *format;   // borrowed from an XF, or null
  uint16_t formulaLength;
  uint8_t *formula;         // owned parsed-expression tokens
  uint8_t referenceType;    // 0 default, 1 text, 2 worksheet, 4 error
  Chart_Values *values;     // owned (the categories may share the values')
} Chart_SeriesData;

enum { Chart_Link_Name = 0, Chart_Link_Values = 1, Chart_Link_Categories = 2 };

typedef struct Chart_ErrorBar {
  uint8_t type, source;
  double value;
  uint16_t count;
} Chart_ErrorBar;

typedef struct Chart_Series {
  uint32_t recordOffset; // of the SERIES header
  int32_t categoryType;  // 1 numeric, 3 text
  int32_t valueType;
  Chart_SeriesData links[3]; // name, values, categories
  Chart_DataFormat *formats;
  Chart_ErrorBar *errorBar; // non-null: an error-bar series
  uint16_t parent;
  uint16_t *name;
} Chart_Series;

// Chart types.
enum {
  Chart_Type_None = 0,
  Chart_Type_Line = 1,
  Chart_Type_HorizontalBar = 2,
  Chart_Type_Pie = 3,
  Chart_Type_Radar = 4,
  Chart_Type_Surface = 5,
  Chart_Type_Scatter = 6,
  Chart_Type_Doughnut = 7,
  Chart_Type_Area = 8,
  Chart_Type_Column = 9,
  Chart_Type_Bubble = 10,
  Chart_Type_FilledRadar = 11
};

typedef struct Chart {
  uint32_t offset; // just after the substream's BOF
  uint32_t length; // from there to the EOF record
  int32_t box[4];  // x0, y0, x1, y1
  Chart_Text *title;
  Chart_Frame chartArea, plotArea;
  Chart_AxisGroup primary;
  Chart_AxisGroup *secondary;
  Chart_Legend *legend;
  int32_t type;
  int16_t option1, option2;
  Chart_DataFormat *formats;
  uint16_t typeFlags;
  Chart_Series **series;
  uint16_t seriesCount;
  uint16_t seriesIndexKind; // 1 values, 2 categories, 3 bubble sizes
  Kelda_Context *context;
  const uint8_t (*palette)[4]; // the workbook's 56 colours, or null
  int32_t is3d;
  int16_t settings3d[7];
  uint16_t externCount, externExpected;
  uint16_t **externNames; // BIFF5/BIFF7 EXTERNSHEET entries
} Chart;

Chart *Chart_create(void);
void Chart_destroy(Chart *chart);
void destroyAxis(Chart_Axis *axis);
Chart_Series *Chart_createSeries(void);
// Sizes the value vectors of a series once its block has ended. 16 null
// series, 17 a value or category type other than 1 or 3, 1 out of memory.
int Chart_createSeriesValues(Chart_Series *series, uint32_t categoryCount, uint32_t valueCount);
int Chart_addSeriesToArray(Chart_Series ***array, uint16_t *count, Chart_Series *series);
void Chart_destroySeries(Chart_Series *series);
void Chart_destroyDataFormat(Chart_DataFormat *list);
uint32_t Chart_getSeriesCategoryCount(const Chart_Series *series);
uint32_t Chart_getSeriesValueCount(const Chart_Series *series);

Chart_Values *Chart_Values_create(uint32_t count);
void Chart_Values_destroy(Chart_Values *values);
// 16 null vector, 8 index beyond the count. setText takes the text (freed
// on failure).
int Chart_Values_setNumeric(double number, Chart_Values *values, uint32_t index);
int Chart_Values_setText(uint16_t *text, Chart_Values *values, uint32_t index);
double Chart_Values_getNumeric(const Chart_Values *values, uint32_t index, int *isNumber);
// A new copy of a text cell (the caller's), or null.
uint16_t *Chart_Values_getText(const Chart_Values *values, uint32_t index, int *isText);
uint32_t Chart_Values_getCount(const Chart_Values *values);

/* ---- data references ---- */

// One 3-D cell or area token into a reference (sheet given by external-sheet
// index). Tokens of any other kind leave the reference cleared; so does a
// sequence shorter than its token. 8 null reference.
int Excel_Chart_parseFormula(const uint8_t *tokens, uint32_t length, struct Edr_Chart_Reference *reference);
// The token sequence of a reference into buffer (at least 11 bytes): 16
// null argument, 8 a kind outside 1-4.
int Excel_Chart_writeFormula(const struct Edr_Chart_Reference *reference, uint8_t *buffer, uint32_t *length);

// The workbook's SUPBOOK and EXTERNSHEET records (BIFF8), which chart
// references resolve their sheets through. Short or unusable bodies are
// ignored: 0, or 1 out of memory.
int Excel_readSupbook(Excel_Reader *reader, const uint8_t *body, uint32_t length);
int Excel_readExternsheet(Excel_Reader *reader, const uint8_t *body, uint32_t length);

/* ---- the reader ---- */

// Reads the chart substream whose BOF has just been read into chart (which
// is cleared first) up to and including its EOF. sheet is the chart sheet's
// directory entry, or null for a chart embedded in a worksheet. 0, 1, 8 (a
// cached cell beyond its vector), 14, 17, 0x3200 or a stream error.
int Excel_readChart(Excel_Reader *reader, Excel_Sheet *sheet, Chart *chart);

/* ---- into the document ---- */

// A chart sheet: a sheet record of chart kind and a section group under
// root holding the chart. visibility 0 visible, 1 hidden, 2 very hidden,
// else 8; 16 for null arguments.
int Excel_insertChartSheet(Edr *doc, void *root, Chart *chart, Excel_Reader *reader, const uint16_t *name,
                           uint32_t visibility);
// A chart placed at its box in a sheet's drawing group.
int Excel_insertChartEmbedded(Edr *doc, void *parent, Chart *chart, Excel_Reader *reader);
int addChartToEdr(Edr *doc, void *parent, Chart *chart, Excel_Reader *reader);

/* ---- the writer ---- */

// What the workbook writer lends the chart writer: the source workbook
// stream, the output and the recording of moved source positions.
typedef struct Excel_ChartOutput {
  void *user;
  int (*read)(void *user, uint32_t position, uint8_t *bytes, uint32_t length);
  int (*write)(void *user, uint16_t type, const uint8_t *body, uint32_t length);
  uint32_t (*tell)(void *user);
  // Once the save has replaced the source, *target becomes position.
  int (*relocate)(void *user, int64_t *target, uint32_t position);
} Excel_ChartOutput;

// Writes the chart substream whose records start at start in the source
// (just after its BOF) up to and including its EOF, ending before limit;
// *end gets the source position after the EOF. The chart object of doc that
// came from start gives its series' references (AI records of worksheet
// references and the series' counts) and a new data cache; a substream of
// no chart object is copied unchanged. The caller holds doc's read lock.
// 0, 1, 8 (records that do not fit the source or its buffer), 17 (a
// SERIES without BEGIN) or a stream error.
int writeChart(Edr *doc, struct CompactTable_Workbook *workbook, uint32_t start, uint32_t limit,
               const Excel_ChartOutput *output, uint32_t *end);
