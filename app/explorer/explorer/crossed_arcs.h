// The crossed-arcs layout of a function math path: items lie on two arcs
// that cross at the centre of the path panel, one for the items before the
// current one and one for those after it (the page carousel's layout).
// The record begins with the two operations every math-path layout shares
// (destroy and setupPanel, the head the file viewer's MathpathPath
// declares), so that it is driven through a MathpathPath pointer.
#pragma once

#include <stdint.h>

typedef struct UE2Application UE2Application;
typedef struct UE2Error UE2Error;
typedef struct UE2MathPath UE2MathPath;
typedef struct UE2PropertyFunction UE2PropertyFunctionTable;
struct MathpathPath;

enum { CrossedArcs_Columns = 6, CrossedArcs_Rows = 8 };

typedef struct CrossedArcs {
  void (*destroy)(struct MathpathPath *record);
  UE2Error *(*setupPanel)(struct MathpathPath *record, UE2MathPath *path);
  UE2Application *application;
  int32_t width, height;         // of the path panel
  int32_t itemWidth, itemHeight; // of one item
  // The property-function table attached to every child: columns are the
  // child's position along the path (16.16) and properties 40, 38, 39, 41
  // and 48; values holds what it was filled with.
  UE2PropertyFunctionTable *table;
  int32_t values[CrossedArcs_Rows][CrossedArcs_Columns];
} CrossedArcs;

// The base size of a W x H panel: 13H/10 when that is less than W, else W.
int32_t CrossedArcs_baseSize(int32_t W, int32_t H);
// The item size that suits a W x H panel; sizes below 0 count as 0.
void CrossedArcs_getBestDimensions(int32_t W, int32_t H, int32_t *itemWidth, int32_t *itemHeight);
// Makes the layout for a W x H panel and iw x ih items (*arcs cleared
// first). Error 0x10000003 for a missing application or out pointer; out
// of memory as the application's error; a table error destroys the record.
UE2Error *CrossedArcs_create(UE2Application *application, int32_t W, int32_t H, int32_t iw, int32_t ih,
                             struct MathpathPath **arcs);
// Sets the path's display range, child properties, the table on every
// child and the input settings; stops at the first error.
UE2Error *CrossedArcs_setupPanel(CrossedArcs *arcs, UE2MathPath *path);
// Releases the table and frees the record; null is ignored.
void CrossedArcs_destroy(CrossedArcs *arcs);
