// Charts in the document model.
//
// A chart has no object kind of its own: it is a small tree of named groups
// (chart objects), style objects holding one `Content` value each (data
// children) and text objects, under an ordinary drawing container. Chart
// readers build that tree with the creation and configure functions below;
// savers and the chart layout read it back by capturing it into a chart
// model (Edr_Chart), whose series hold their values, names and category
// labels in value containers refreshed from the workbook through cell
// references (Edr_Chart_Reference, text such as =Sheet1!$B$2:$B$9).
//
// Errors are the generic codes: 16 a required argument is missing, 8 a bad
// argument, a forbidden placement or a malformed tree, 19 an object without
// the group or style rule a getter needs, 1 out of memory.
//
// A chart's properties live in each chart group's attribute style rule
// (Edr_Obj_setGroupAttrStyleRule). The model borrows document texts: it
// lives for one layout or one save, under the caller's lock.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "libraries/edr/edr.h"

struct Edr_StyleRule;
struct Edr_Style_Color;
struct Edr_Style_Palette;
struct Edr_Style_Gradient;
struct Escher_FillDescription;
struct CompactTable_Workbook;
typedef struct Kelda_Context Kelda_Context;

/* ---- vocabulary ---- */

// Chart object types: the index of the group type's name.
enum Edr_Chart_ObjectType {
  Edr_Chart_Object_Chart = 0,        // "chart"
  Edr_Chart_Object_PlotArea = 1,     // "plotarea"
  Edr_Chart_Object_Title = 2,        // "title"
  Edr_Chart_Object_AxisTitle = 3,    // "axistitle"
  Edr_Chart_Object_Axis = 4,         // "axisconfig"
  Edr_Chart_Object_TypeSpecific = 5, // "typespecific"
  Edr_Chart_Object_Series = 6,       // "series"
  Edr_Chart_Object_SeriesName = 7,   // "seriesname"
  Edr_Chart_Object_Category = 8,     // "category"
  Edr_Chart_Object_Marker = 9,       // "marker"
  Edr_Chart_Object_Reference = 10,   // "reference"
  Edr_Chart_Object_Legend = 11,      // "legend"
  Edr_Chart_Object_Pattern = 12,     // "pattern"
  Edr_Chart_Object_View3d = 13,      // the empty name
  Edr_Chart_Object_Count = 14,
  Edr_Chart_Object_None = 14 // a group that is no chart object
};

// Chart types: the low byte of a type-specific flags word or series type word.
enum Edr_Chart_Kind {
  Edr_Chart_Kind_None = 0,
  Edr_Chart_Kind_Column = 1,
  Edr_Chart_Kind_Stock = 2,
  Edr_Chart_Kind_Bar = 3,
  Edr_Chart_Kind_Line = 4,
  Edr_Chart_Kind_Area = 5,
  Edr_Chart_Kind_Pie = 6,
  Edr_Chart_Kind_Doughnut = 7,
  Edr_Chart_Kind_Scatter = 8,
  Edr_Chart_Kind_Bubble = 9,
  Edr_Chart_Kind_Radar = 10,
  Edr_Chart_Kind_FilledRadar = 11,
  Edr_Chart_Kind_Count = 12
};

// Type-specific flags word.
enum {
  Edr_Chart_Flag_TypeMask = 0xFF,
  Edr_Chart_Flag_Stacked = 0x100,
  Edr_Chart_Flag_Smooth = 0x200,   // line family; cone shapes for columns
  Edr_Chart_Flag_Straight = 0x400, // line family; pyramid shapes for columns
  Edr_Chart_Flag_Cylinder = 0x800,
  Edr_Chart_Flag_Percent = 0x1000, // with Stacked: percent stacked
  Edr_Chart_Flag_Log = 0x2000,
  Edr_Chart_Flag_HiLowLines = 0x4000,
  Edr_Chart_Flag_UpDownBars = 0x8000
};

// Series type word.
enum { Edr_Chart_Series_ValuesText = 0x100, Edr_Chart_Series_CategoriesText = 0x200 };

// Axis flags word.
enum {
  Edr_Chart_Axis_Category = 0x1,
  Edr_Chart_Axis_FormatIndex = 0x2,
  Edr_Chart_Axis_FormatText = 0x4,
  Edr_Chart_Axis_AutoMinimum = 0x10,
  Edr_Chart_Axis_AutoMaximum = 0x20,
  Edr_Chart_Axis_AutoMajor = 0x40,
  Edr_Chart_Axis_Log = 0x100,
  Edr_Chart_Axis_DisplayUnits = 0x200,
  Edr_Chart_Axis_TicksOutside = 1 << 20,
  Edr_Chart_Axis_TicksInside = 1 << 21,
  Edr_Chart_Axis_TicksCross = 1 << 22,
  Edr_Chart_Axis_TickMask = 7 << 20,
  Edr_Chart_Axis_LabelsHigh = 1 << 28,
  Edr_Chart_Axis_LabelsLow = 1 << 29,
  Edr_Chart_Axis_LabelsNext = 1 << 30,
  Edr_Chart_Axis_LabelMask = 7 << 28
};

// A box in chart units, y downward: y0 is the top edge.
typedef struct Edr_Chart_Box {
  int32_t x0, y0, x1, y1;
} Edr_Chart_Box;

// Where a chart, series or reference object came from in its source file
// (the private data of those objects). ownsText 0: offset and length locate
// the source records. ownsText 1: text is an owned name (or null) and offset
// an integer such as the series index (-1 for none).
typedef struct Edr_Chart_SaveData {
  int32_t ownsText;
  int64_t offset;
  int64_t length;
  uint16_t *text;
} Edr_Chart_SaveData;

// A new save-data record (the text copied when given), or null. Attach it
// with Edr_Chart_SaveData_attach.
Edr_Chart_SaveData *Edr_Chart_SaveData_create(int32_t ownsText, int64_t offset, int64_t length,
                                              const uint16_t *text);
// Attaches record as obj's private data with the chart copy, dump and
// destroy functions; the object owns it on success, else it is destroyed.
int Edr_Chart_SaveData_attach(Edr *doc, Edr_Obj obj, Edr_Chart_SaveData *record);
// A new 8-bit copy of "Edr_Chart_SaveData".
char *Edr_Chart_SaveData_dump(void *record);
// Frees the text when owned, then the record. Null allowed.
void Edr_Chart_SaveData_destroy(void *record);

// The groups of one chart type, in reverse document order.
typedef struct Edr_Chart_Index {
  Edr_Obj group;
  struct Edr_Chart_Index *next;
} Edr_Chart_Index;

/* ---- creation ---- */

// A chart object of the type as parent's last child; *group gets a claimed
// handle. 16 without doc or parent; 8 for a type above 13 or a placement the
// chart vocabulary forbids (nothing is created).
int Edr_Chart_addObject(Edr *doc, Edr_Obj parent, int type, Edr_Obj *group);
// The drawing container a chart sits in, appended to parent (with
// positioned set, a Position style object {box x0, box y0} goes first).
int Edr_Chart_emitContainer(Edr_Obj *group, Edr *doc, Edr_Obj parent, const Edr_Chart_Box *box, int positioned);

// Data children: a style object holding one Content value of that kind,
// appended as object's last child. A null text appends an empty string.
int Edr_Chart_appendObjectString(Edr *doc, Edr_Obj object, int32_t id, const uint16_t *text);
int Edr_Chart_appendObjectEnum(Edr *doc, Edr_Obj object, int32_t id, int32_t keyword);
int Edr_Chart_appendObjectDouble(Edr *doc, Edr_Obj object, int32_t id, double value);
int Edr_Chart_appendObjectLength(Edr *doc, Edr_Obj object, int32_t id, int32_t length);
int Edr_Chart_appendObjectNumber(Edr *doc, Edr_Obj object, int32_t id, int32_t number);

// Names a series-name object: its id string becomes text itself.
int Edr_Chart_setSeriesName(Edr *doc, Edr_Obj object, const uint16_t *text);

// Rule builders. Each stops at the first failing property (the properties
// added before it stay) and the caller owns and installs the rule. Colours
// are 4-byte R, G, B, A records.
int Edr_Chart_configureLength(struct Edr_StyleRule *rule, int32_t id, int32_t length);
int Edr_Chart_configureObjectVisibility(struct Edr_StyleRule *rule, int visible);
int Edr_Chart_configureObjectWidthAndHeight(struct Edr_StyleRule *rule, const Edr_Chart_Box *box);
int Edr_Chart_configureObjectAsMarker(struct Edr_StyleRule *rule, int32_t kind, const struct Edr_Style_Color *colour);
// Path style, stroke, fill and gradient. A fill description's colour words
// with bit 27 set name palette entries (resolved in place when a palette is
// given); the built gradient is stored as KeldaGradient.
int Edr_Chart_configureObjectStrokeAndFill(struct Edr_StyleRule *rule, const struct Edr_Style_Color *stroke,
                                           const struct Edr_Style_Color *fill,
                                           struct Escher_FillDescription *description,
                                           const struct Edr_Style_Palette *palette);
int Edr_Chart_configureObjectAsPattern(struct Edr_StyleRule *rule, int32_t key, const struct Edr_Style_Color *fill,
                                       struct Escher_FillDescription *description,
                                       const struct Edr_Style_Color *stroke, const struct Edr_Style_Palette *palette);
int Edr_Chart_configureObjectAsBox(struct Edr_StyleRule *rule, const Edr_Chart_Box *box,
                                   const struct Edr_Style_Color *stroke, const struct Edr_Style_Color *fill,
                                   struct Escher_FillDescription *description,
                                   const struct Edr_Style_Palette *palette);
// The box, stroke and fill, text alignment, font size (a style length),
// rotation in degrees and colour into rule, then a text object with text
// appended to group.
int Edr_Chart_configureObjectAsText(Edr *doc, Edr_Obj group, struct Edr_StyleRule *rule, const Edr_Chart_Box *box,
                                    const struct Edr_Style_Color *stroke, const struct Edr_Style_Color *fill,
                                    struct Escher_FillDescription *description,
                                    const struct Edr_Style_Palette *palette, int32_t textAlign,
                                    int32_t verticalAlign, int32_t fontSize, int32_t rotation,
                                    const struct Edr_Style_Color *colour, const uint16_t *text);

/* ---- classification and lookup ---- */

// 0-13, or 14 when object is no chart object. cache (may be null) is a
// caller's slot for the 14 interned type ids, built on first use and freed
// with Edr_Chart_destroyTypeCache.
int Edr_Chart_getObjectType(Edr *doc, Edr_Obj object, int32_t **cache);
void Edr_Chart_destroyTypeCache(int32_t *cache);
// Every group of the document of that type.
int Edr_Chart_indexGroups(Edr *doc, Edr_Chart_Index **list, int type);
void Edr_Chart_destroyIndex(Edr_Chart_Index **list);
// The chart object of the chart sheet at section index, or null (not claimed).
Edr_Obj Edr_Chart_findSheetAtIndex(Edr *doc, int index);

/* ---- getters (the group's attribute style rule) ---- */

int Edr_Chart_getPropertyPosition(Edr *doc, Edr_Obj object, Edr_Chart_Box *box);
int Edr_Chart_getPropertyWidthAndHeight(Edr *doc, Edr_Obj object, int32_t *width, int32_t *height);
int Edr_Chart_getPropertyFontSize(Edr *doc, Edr_Obj object, int32_t *size);
int Edr_Chart_getPropertyTextFormatting(Edr *doc, Edr_Obj object, int32_t *horizontal, int32_t *vertical,
                                        int32_t *rotation, int32_t *size, struct Edr_Style_Color *colour);
// 1 with *value when the rule holds property id with a Number value, else 0.
int Edr_Chart_getPropertyNumber(Edr *doc, Edr_Obj object, int32_t id, int32_t *value);
// *colour: a new colour owned by the caller.
int Edr_Chart_getPropertyMarker(Edr *doc, Edr_Obj object, int32_t *kind, struct Edr_Style_Color **colour);
// New fill colour, gradient and stroke colour (each null when the path
// style has none) owned by the caller; 8 without KeldaPathStyle.
int Edr_Chart_getPropertyStrokeAndFill(Edr *doc, Edr_Obj object, struct Edr_Style_Color **fill,
                                       struct Edr_Style_Gradient **gradient, struct Edr_Style_Color **stroke);
// The object's own string value of property id (borrowed), or null.
const uint16_t *Edr_Chart_getPropertyString(Edr *doc, Edr_Obj object, int32_t id);

/* ---- value containers ---- */

typedef struct Edr_Chart_ValueEntry {
  int32_t isNumber; // 1 numeric, 0 text
  double number;
  const uint16_t *text; // owned when ownsText is 1
  int32_t ownsText;
} Edr_Chart_ValueEntry;

typedef struct Edr_Chart_ValuesContainer {
  int32_t capacity;
  int32_t count;
  Edr_Chart_ValueEntry *entries;
} Edr_Chart_ValuesContainer;

// The most entries a refresh from the workbook puts in one container.
enum { Edr_Chart_MaxRefreshEntries = 32000 };

void Edr_Chart_ValuesContainer_initialise(Edr_Chart_ValuesContainer *container);
void Edr_Chart_ValuesContainer_finalise(Edr_Chart_ValuesContainer *container);
int Edr_Chart_ValuesContainer_setSize(Edr_Chart_ValuesContainer *container, int32_t size);
// Copies entry behind the last one (the container takes an owned text); 8
// when full.
int Edr_Chart_ValuesContainer_appendValue(const Edr_Chart_ValueEntry *entry, Edr_Chart_ValuesContainer *container);

/* ---- references ---- */

enum {
  Edr_Chart_RefSheet_None = 0,
  Edr_Chart_RefSheet_Index = 1, // sheetIndex counts the workbook's sheets from 0
  Edr_Chart_RefSheet_Name = 2   // sheetName is owned
};

enum {
  Edr_Chart_RefKind_None = 0,
  Edr_Chart_RefKind_Cell = 1,
  Edr_Chart_RefKind_Area = 2,
  Edr_Chart_RefKind_BadCell = 3, // the cells no longer exist ("#")
  Edr_Chart_RefKind_BadArea = 4
};

// A cell or area of one sheet. A single cell uses the first row and column.
// Relative flags are 1 for a coordinate written without "$".
typedef struct Edr_Chart_Reference {
  int32_t sheetMode;
  int32_t sheetIndex;
  uint16_t *sheetName; // as written between "=" and "!", quotes kept
  int32_t kind;
  int32_t firstRowRelative, firstRow;
  int32_t lastRowRelative, lastRow;
  int32_t firstColumnRelative, firstColumn;
  int32_t lastColumnRelative, lastColumn;
  int32_t rowLimit, columnLimit; // the largest row and column printing accepts
} Edr_Chart_Reference;

// The largest row and column index of a workbook.
typedef struct Edr_Chart_Limits {
  int32_t rowLimit;
  int32_t columnLimit;
} Edr_Chart_Limits;

void Edr_Chart_Reference_initialise(Edr_Chart_Reference *reference);
// Frees an owned sheet name; null allowed.
void Edr_Chart_Reference_finalise(Edr_Chart_Reference *reference);
// Parses =Sheet!$A$1:$B$2 (or =Sheet!#... for cells that no longer exist).
// Limits are not touched; the reference is finalised on failure.
int Edr_Chart_Reference_createFromString(const uint16_t *text, Edr_Chart_Reference *reference);
// A new string owned by the caller. 8 for kind 0, a coordinate beyond the
// limits, or a sheet given by index (see resolveSheet).
int Edr_Chart_Reference_convertToString(const Edr_Chart_Reference *reference, uint16_t **text);
// Turns a sheet given by index into the owned (quoted where needed) name of
// that sheet of the workbook. 0 for references that already carry a name;
// 8 for an index the workbook does not hold.
int Edr_Chart_Reference_resolveSheet(Edr_Chart_Reference *reference, const struct CompactTable_Workbook *workbook);
// The reference text of a reference object (borrowed), and its private data.
int Edr_Chart_Reference_captureFromEdr(Edr *doc, Edr_Obj object, const uint16_t **text, void **privData);
// Replaces the container's values with the referenced cells' current values.
int Edr_Chart_Reference_modifyValues(const uint16_t *text, struct CompactTable_Workbook *workbook,
                                     Edr_Chart_ValuesContainer *container);
// Moves the reference for rows or columns inserted (change 0, 3) or deleted
// (2, 5) at first on the named sheet; kinds 1 and 4 change nothing.
int Edr_Chart_Reference_updateTableStructure(Edr_Chart_Reference *reference, const uint16_t *sheetName,
                                             const Edr_Chart_Limits *limits, int change, int32_t first,
                                             int32_t count);
// The same for every reference object of the document, rewriting its text
// (recorded in the open change set).
int Edr_Chart_updateTableStructure(Edr *doc, const uint16_t *sheetName, const Edr_Chart_Limits *limits, int change,
                                   int32_t first, int32_t count);

/* ---- the chart model ---- */

typedef struct Edr_Chart_Pattern {
  int32_t key; // -1 the whole object, n >= 0 data point or axis part n
  struct Edr_Style_Gradient *gradient;
  struct Edr_Style_Color *fillColour;
  struct Edr_Style_Color *lineColour;
  struct Edr_Chart_Pattern *next;
} Edr_Chart_Pattern;

typedef struct Edr_Chart_Marker {
  int32_t kind;
  struct Edr_Style_Color *colour;
} Edr_Chart_Marker;

typedef struct Edr_Chart_TextProperties {
  uint16_t *fontFamily; // owned, or null
  int32_t fontSize;     // style length
  uint8_t colour[4];    // R, G, B, A
  int32_t rotation;     // degrees
  int32_t align;        // Left, Center, Right keyword
  int32_t verticalAlign; // Top, Center, Bottom keyword
  int32_t rightToLeft;
} Edr_Chart_TextProperties;

typedef struct Edr_Chart_Text {
  Edr_Chart_Box box;
  Edr_Chart_Pattern *pattern;
  Edr_Chart_TextProperties *textProperties;
  const uint16_t *secondText;
  const uint16_t *text;
  struct Edr_Chart_Text *next;
} Edr_Chart_Text;

typedef struct Edr_Chart_Background {
  Edr_Chart_Box box;
  Edr_Chart_Pattern *pattern;
} Edr_Chart_Background;

typedef Edr_Chart_Background Edr_Chart_PlotArea;

typedef struct Edr_Chart_Legend {
  int32_t flags; // bit 0: entries listed vertically
  Edr_Chart_Box box;
  Edr_Chart_Pattern *pattern;
  Edr_Chart_TextProperties *textProperties;
} Edr_Chart_Legend;

typedef struct Edr_Chart_CategoryAxis {
  int32_t notLaidOut;
  int32_t hasTickMarks;
  int32_t labelGap;
  int32_t hasLabels;
  Edr_Chart_TextProperties *textProperties;
  int32_t formatIndex;
  uint16_t *format;
  Edr_Chart_Pattern *patterns;
  int32_t categoryCount;
  int32_t categoryWidth;
} Edr_Chart_CategoryAxis;

typedef struct Edr_Chart_ValueAxis {
  int32_t notLaidOut;
  int32_t autoMinimum;
  double minimum;
  int32_t autoMaximum;
  double maximum;
  int32_t autoMajorUnit;
  double majorUnit;
  int32_t stepCount;
  int32_t hasLabels;
  int32_t displayUnits;
  double divisor;
  Edr_Chart_TextProperties *textProperties;
  int32_t formatIndex;
  uint16_t *format;
  int32_t hasTickMarks;
  int32_t labelGap;
  int32_t logarithmic;
  int32_t crossing;
  Edr_Chart_Pattern *patterns;
} Edr_Chart_ValueAxis;

typedef struct Edr_Chart_Category {
  const uint16_t *reference;
  Edr_Chart_ValuesContainer labels;
} Edr_Chart_Category;

typedef struct Edr_Chart_Series {
  int32_t chartType;
  int32_t valuesAreText;
  int32_t categoriesAreText;
  Edr_Chart_ValuesContainer name;
  const uint16_t *nameReference;
  Edr_Chart_ValuesContainer values;
  const uint16_t *valuesReference;
  Edr_Chart_Marker *marker;
  Edr_Chart_Pattern *seriesPatterns;
  Edr_Chart_Pattern *pointPatterns;
  Edr_Chart_Category *category;
  Edr_Chart_SaveData *saveData;
  Edr_Chart_SaveData *nameSaveData;
  Edr_Chart_SaveData *valuesSaveData;
} Edr_Chart_Series;

typedef struct Edr_Chart_SeriesCollection {
  int32_t count;
  int32_t capacity;
  Edr_Chart_Series *series;
  int32_t perType[Edr_Chart_Kind_Count];
} Edr_Chart_SeriesCollection;

// Column family configuration (chart units once laid out).
typedef struct Edr_Chart_ColumnConfig {
  int32_t gapWidth; // percent
  int32_t overlap;  // percent
  int32_t columnWidth;
  int32_t categoryWidth;
  int32_t categorySpacing;
  int32_t columnOffset;
} Edr_Chart_ColumnConfig;

// Line family and area configuration.
typedef struct Edr_Chart_LineConfig {
  int32_t pointStep;
} Edr_Chart_LineConfig;

typedef struct Edr_Chart_TypeEntry {
  void *configuration; // Edr_Chart_ColumnConfig or Edr_Chart_LineConfig by type, or null
  uint32_t typeFlags;
  int32_t stackingMode; // 0 not set; 1 signs stack apart; 2 algebraic
} Edr_Chart_TypeEntry;

typedef struct Edr_Chart_View3d {
  int32_t enabled;
  int32_t settings[7]; // settings[4]: the depth percentage x 128 (chart units)
} Edr_Chart_View3d;

typedef struct Edr_Chart {
  Edr_Chart_Background *background;
  Edr_Chart_View3d *view3d;
  Edr_Chart_PlotArea *plotArea;
  Edr_Chart_Text *titles;
  Edr_Chart_ValueAxis *valueAxis;
  Edr_Chart_CategoryAxis *categoryAxis;
  Edr_Chart_SeriesCollection seriesCollection;
  Edr_Chart_Legend *legend;
  int32_t *typeCache;
  Edr_Chart_TypeEntry types[Edr_Chart_Kind_Count];
  const struct Edr_Style_Palette *palette;
  int32_t textLimit;
  Edr_Chart_SaveData *saveData;
} Edr_Chart;

// Captures the chart object's tree into a new model (*chart; null on
// failure). palette (borrowed, may be null) gives default colours.
int Edr_Chart_captureFromEdr(Edr *doc, Edr_Obj object, const struct Edr_Style_Palette *palette, Edr_Chart **chart);
void Edr_Chart_destroy(Edr_Chart *chart);

int Edr_Chart_Background_captureFromEdr(Edr *doc, Edr_Obj object, Edr_Chart_Background **out);
int Edr_Chart_PlotArea_captureFromEdr(Edr *doc, Edr_Obj object, Edr_Chart_PlotArea **out);
int Edr_Chart_Text_captureFromEdr(Edr *doc, Edr_Obj object, Edr_Chart_Text **out);
int Edr_Chart_TextProperties_captureFromEdr(Edr *doc, Edr_Obj object, Edr_Chart_TextProperties **out);
int Edr_Chart_Axis_captureFromEdr(Edr *doc, Edr_Obj object, Edr_Chart_ValueAxis **valueAxis,
                                  Edr_Chart_CategoryAxis **categoryAxis);
int Edr_Chart_Legend_captureFromEdr(Edr *doc, Edr_Obj object, Edr_Chart_Legend **out);
int Edr_Chart_Series_captureFromEdr(Edr *doc, Edr_Obj object, Edr_Chart_SeriesCollection *collection,
                                    int32_t **typeCache);
int Edr_Chart_Category_captureFromEdr(Edr *doc, Edr_Obj object, Edr_Chart_Category **out);
int Edr_Chart_Marker_captureFromEdr(Edr *doc, Edr_Obj object, Edr_Chart_Marker **out, int32_t **typeCache);
int Edr_Chart_Pattern_captureFromEdr(Edr *doc, Edr_Obj object, Edr_Chart_Pattern **out);
int Edr_Chart_Column_captureFromEdr(Edr *doc, Edr_Obj flagsObject, uint32_t flags, Edr_Chart_TypeEntry *entry);
int Edr_Chart_Line_captureFromEdr(Edr *doc, Edr_Obj flagsObject, uint32_t flags, Edr_Chart_TypeEntry *entry);
int Edr_Chart_Area_captureFromEdr(Edr *doc, Edr_Obj flagsObject, uint32_t flags, Edr_Chart_TypeEntry *entry);

void Edr_Chart_Background_destroy(Edr_Chart_Background *background);
void Edr_Chart_PlotArea_destroy(Edr_Chart_PlotArea *plotArea);
void Edr_Chart_Text_destroy(Edr_Chart_Text *list);
void Edr_Chart_TextProperties_destroy(Edr_Chart_TextProperties *properties);
void Edr_Chart_ValueAxis_destroy(Edr_Chart_ValueAxis *axis);
void Edr_Chart_CategoryAxis_destroy(Edr_Chart_CategoryAxis *axis);
void Edr_Chart_Legend_destroy(Edr_Chart_Legend *legend);
void Edr_Chart_Category_destroy(Edr_Chart_Category *category);
void Edr_Chart_Marker_destroy(Edr_Chart_Marker *marker);
void Edr_Chart_Pattern_destroy(Edr_Chart_Pattern *list);
void Edr_Chart_Column_destroy(void *configuration);
void Edr_Chart_Line_destroy(void *configuration);
void Edr_Chart_Area_destroy(void *configuration);
void Edr_Chart_SeriesCollection_finalise(Edr_Chart_SeriesCollection *collection);

Edr_Chart_ValueAxis *Edr_Chart_ValueAxis_create(void);
Edr_Chart_CategoryAxis *Edr_Chart_CategoryAxis_create(void);
int Edr_Chart_Column_createConfig(Edr_Chart_TypeEntry *entry);
int Edr_Chart_Line_createConfig(Edr_Chart_TypeEntry *entry);
int Edr_Chart_Area_createConfig(Edr_Chart_TypeEntry *entry);
int Edr_Chart_SeriesCollection_initialise(Edr_Chart_SeriesCollection *collection);

/* ---- accessors and queries ---- */

const Edr_Chart_Box *Edr_Chart_Background_getBox(const Edr_Chart_Background *background);
const Edr_Chart_Box *Edr_Chart_PlotArea_getBox(const Edr_Chart_PlotArea *plotArea);
Edr_Chart_Pattern *Edr_Chart_Background_getPattern(const Edr_Chart_Background *background);
Edr_Chart_Pattern *Edr_Chart_PlotArea_getPattern(const Edr_Chart_PlotArea *plotArea);

int32_t Edr_Chart_Column_getColumnWidth(const void *configuration);
int32_t Edr_Chart_Column_getCategoryWidth(const void *configuration);
int32_t Edr_Chart_Column_getCategorySpacing(const void *configuration);
int32_t Edr_Chart_Column_getColumnOffset(const void *configuration);
int32_t Edr_Chart_Line_getCategoryWidth(const void *configuration);

int Edr_Chart_isBarChart(uint32_t flags);
int Edr_Chart_isStacked(uint32_t flags);
int Edr_Chart_isPercentStacked(uint32_t flags);
int Edr_Chart_hasSmoothLines(uint32_t flags);
int Edr_Chart_isConeChart(uint32_t flags);
int Edr_Chart_hasStraightLines(uint32_t flags);
int Edr_Chart_isPyramidChart(uint32_t flags);
int Edr_Chart_hasLogScale(uint32_t flags);
int Edr_Chart_hasHiLowLines(uint32_t flags);
int Edr_Chart_hasUpDownBars(uint32_t flags);

Edr_Chart_ValuesContainer *Edr_Chart_Category_getLabels(Edr_Chart_Category *category);
const uint16_t *Edr_Chart_Category_getRefString(const Edr_Chart_Category *category);
int32_t Edr_Chart_Category_getCount(const Edr_Chart_Category *category);
// Label index as a new string owned by the caller, or null.
uint16_t *Edr_Chart_Category_getLabel(const Edr_Chart_Category *category, int32_t formatIndex,
                                      const uint16_t *format, int32_t textLimit, Kelda_Context *context,
                                      int32_t index);

// A new pattern with the default colours of series or point index, or null.
Edr_Chart_Pattern *Edr_Chart_Pattern_default(int32_t index, const struct Edr_Style_Palette *palette);
Edr_Chart_Pattern *Edr_Chart_Pattern_search(Edr_Chart_Pattern *list, int32_t key);
int Edr_Chart_Pattern_addToList(Edr_Chart_Pattern *pattern, Edr_Chart_Pattern **list);

int32_t Edr_Chart_SeriesCollection_getSeriesCount(const Edr_Chart_SeriesCollection *collection);
Edr_Chart_Series *Edr_Chart_SeriesCollection_getSeries(const Edr_Chart_SeriesCollection *collection, int32_t index);
int Edr_Chart_SeriesCollection_getType(const Edr_Chart_SeriesCollection *collection, int32_t index, int32_t *type);
double Edr_Chart_SeriesCollection_getValue(const Edr_Chart_SeriesCollection *collection, int32_t series,
                                           int32_t point);
Edr_Chart_Category *Edr_Chart_SeriesCollection_getCategory(const Edr_Chart_SeriesCollection *collection, int32_t n);
int32_t Edr_Chart_SeriesCollection_getMaxCategories(const Edr_Chart_SeriesCollection *collection);
int Edr_Chart_SeriesCollection_getLongestName(const Edr_Chart_SeriesCollection *collection, const uint16_t **text,
                                              int32_t *length);
// The value series plots at point, after stacking, percent stacking and a
// logarithmic scale; *base (may be null) the value it stacks on.
double Edr_Chart_SeriesCollection_getPlottableValue(const Edr_Chart_SeriesCollection *collection, int32_t series,
                                                    int32_t point, const Edr_Chart_TypeEntry *types, double *base);
int Edr_Chart_SeriesCollection_getLimits(const Edr_Chart_SeriesCollection *collection, int32_t series,
                                         const Edr_Chart_TypeEntry *types, double *minimum, double *maximum);
// Moves the record (cleared afterwards) into the collection.
int Edr_Chart_SeriesCollection_appendSeries(Edr_Chart_SeriesCollection *collection, Edr_Chart_Series *series);
int Edr_Chart_SeriesCollection_modifyValues(Edr_Chart_SeriesCollection *collection,
                                            struct CompactTable_Workbook *workbook);
int Edr_Chart_Series_modifyValues(Edr_Chart_Series *series, struct CompactTable_Workbook *workbook);

const uint16_t *Edr_Chart_Series_getName(const Edr_Chart_Series *series);
int Edr_Chart_Series_isXy(const Edr_Chart_Series *series);
int Edr_Chart_Series_isPieCollection(const Edr_Chart_SeriesCollection *collection);
int Edr_Chart_Series_isDoughnutCollection(const Edr_Chart_SeriesCollection *collection);
int Edr_Chart_Series_isXyCollection(const Edr_Chart_SeriesCollection *collection);
