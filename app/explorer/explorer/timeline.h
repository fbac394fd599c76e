// The explorer's time line: a layout for a function math path that stacks
// four horizontal bands from the bottom of the panel to the top, each
// smaller and further back than the one below. Items run from the right edge
// to the left edge of the bottom band and re-enter, smaller, at the right of
// the band above. The layout computes the property-function tables that
// place the children for a panel and item size, sets a math path up with
// them, and tells which band a child is in.
//
// The record begins with the two operations every math-path layout shares
// (destroy and setupPanel, the head that the file viewer's MathpathPath
// declares), so the file viewer's math-path routines can drive it through a
// MathpathPath pointer without knowing its kind.
#pragma once

#include <stdint.h>

typedef struct UE2Application UE2Application;
typedef struct UE2Control UE2Control;
typedef struct UE2Error UE2Error;
typedef struct UE2MathPath UE2MathPath;
typedef struct UE2PropertyFunction UE2PropertyFunctionTable;
struct MathpathPath;

// Band numbers as TimeLine_getBandForControl reports them.
enum { TimeLine_BandBack = 0, TimeLine_BandFront = 3, TimeLine_BandNone = 5 };

typedef struct TimeLine {
  void (*destroy)(struct MathpathPath *record);
  UE2Error *(*setupPanel)(struct MathpathPath *record, UE2MathPath *path);
  UE2Application *application;
  int32_t width, height;          // of the path panel
  int32_t itemWidth, itemHeight;  // of one item at scale 1
  int32_t captionYNear, captionYFar; // caption y in the bottom band and the one above
  int32_t displayCount;           // last position of the path's display range
  int32_t firstPosition;          // -1 portrait (height >= width), -2 landscape
  UE2PropertyFunctionTable *positions; // 6 x 8, attached to every child of the path
  UE2PropertyFunctionTable *captions;  // 3 x 5
  UE2PropertyFunctionTable *twoBand;   // 2 x 3
  UE2PropertyFunctionTable *oneBand;   // 2 x 3
  int32_t lower[4], upper[4];     // path positions (16.16) of each band, by band number
  // What the tables were computed from, by band number: items per band, the
  // band's centre y, its item scale (16.16) and the x at which an item leaves it.
  int32_t count[4], centre[4], scale[4], exitX[4];
} TimeLine;

// Makes a time line for a W x H panel and iw x ih items, the caption moving
// from captionYNear (bottom band) to captionYFar (the band above). Error 8
// for a missing application or out pointer or any size below 1, or when the
// sizes give positions beyond 32 bits; out of memory as the application's
// error. *timeLine is cleared first.
UE2Error *TimeLine_createTimeLine(UE2Application *application, int32_t W, int32_t H, int32_t iw, int32_t ih,
                                  int32_t captionYFar, int32_t captionYNear, TimeLine **timeLine);
// The same with the caption at 8/10 (far) and 9/10 (near) of the item height.
UE2Error *TimeLine_create(UE2Application *application, int32_t W, int32_t H, int32_t iw, int32_t ih,
                          TimeLine **timeLine);
// Recomputes for new values; nothing when all six are the same. Error 8 for
// a null record or bad sizes (the record then keeps its previous tables).
UE2Error *TimeLine_adjust(TimeLine *timeLine, int32_t W, int32_t H, int32_t iw, int32_t ih, int32_t captionYFar,
                          int32_t captionYNear);
// The three secondary tables, owned by the time line; any out may be null.
UE2Error *TimeLine_getPropFuncs(TimeLine *timeLine, UE2PropertyFunctionTable **captionTable,
                                UE2PropertyFunctionTable **twoBandTable, UE2PropertyFunctionTable **oneBandTable);
// The band (0 top/back .. 3 bottom/front) of a child from its path position
// (property 49). *band is 5 until it is known; error 8 for a null argument.
UE2Error *TimeLine_getBandForControl(TimeLine *timeLine, UE2Control *control, int32_t *band);
// Sets a function math path up for the time line: display range, path type,
// drag margins, settle animation, the position table on every child and the
// input settings; stops at the first error. Error 8 for a null argument.
UE2Error *TimeLine_setupPanel(TimeLine *timeLine, UE2MathPath *path);
// Frees the tables and the record; null allowed.
void TimeLine_destroy(TimeLine *timeLine);
