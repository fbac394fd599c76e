// Math-path layouts: an object that knows how to lay the children of a
// UE2MathPath out along a path of its own (crossed arcs for the page
// carousel, a timeline for the explorer's screens). A layout record starts
// with a MathpathPath, so that whoever shows the path can set a math path
// up and free the layout without knowing which layout it is.
#pragma once

typedef struct UE2Error UE2Error;
typedef struct UE2MathPath UE2MathPath;
typedef struct MathpathPath MathpathPath;

// Frees the whole layout record (path is never null when called).
typedef void (*MathpathPath_DestroyFn)(MathpathPath *path);
// Sets mathPath's display range, child properties and property functions
// for this layout; null on success.
typedef UE2Error *(*MathpathPath_SetupPanelFn)(MathpathPath *path, UE2MathPath *mathPath);

// The head of every layout record; the layout's own fields follow it.
struct MathpathPath {
  MathpathPath_DestroyFn destroy;
  MathpathPath_SetupPanelFn setupPanel;
};

// Frees the layout through its own destroy function; null is ignored.
void MathpathPath_destroy(MathpathPath *path);
// Lays the layout onto mathPath through its set-up function and returns
// what that gives. A null path, a null math path or a layout without a
// set-up function gives error 0x10000003.
UE2Error *MathpathPath_setupPanel(MathpathPath *path, UE2MathPath *mathPath);
