// The reflow structure: the tree behind the reflowed (single-column, lazily
// laid out) view of a page, and the operations that walk it.
//
// The flow layout records the document's shape here as it meets block
// elements: blocks contain runs of laid-out content (partitions) and nested
// documents (sub-documents, which have a structure of their own). The
// display side keeps a reading position in the tree and walks it to pan,
// render and measure; a block is laid out by its process function the first
// time a walk needs it, and again in place after the width changes.
//
// Lengths are 16.16 inches. Inside a partition y is 0 at its top and
// negative below. Every tree link, the position, the dimensions, the scroll
// flags and the background reference point are read and written under the
// structure's mutex; walks do not hold it while they call process
// functions or callbacks, so the layout thread may extend the tree meanwhile.
#pragma once

#include <stdint.h>

#include "libraries/platform/alien_types.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/rasteriser/box.h"

struct Layout_Container;
struct Edr_Layout_ContainerRef;
struct Edr_Layout_StaticObject;
typedef struct TabularStructure TabularStructure;
typedef struct TabularContext TabularContext;
typedef struct TabularWalker TabularWalker;
typedef struct Part Part;

enum {
  Tabular_Status_Mismatch = 4113, // the part at the cursor is not the one being added
  Tabular_TopMargin = 3640,       // 4 points
  Tabular_Margins = 7280,         // the top and bottom margins together
  Tabular_ReserveSize = 102400,
  Tabular_DocStackDepth = 10
};

enum {
  Part_Partition = 0,
  Part_Invalid = 1, // a partition waiting for re-layout
  Part_Block = 2,
  Part_Subdoc = 3
};

// Functions a part carries (records are the hooks' own).
typedef int (*TabularProcessFn)(void *record, void *blockId, TabularContext *context);
typedef void (*TabularDestroyFn)(void *record);
typedef void *(*TabularBackgroundFn)(void *record);
// The partition's laid-out content with one more reference, or null.
typedef struct Edr_Layout_ContainerRef *(*TabularContentFn)(void *record);
typedef void (*TabularAreaFn)(void *record, BoundingBox *box);
typedef void (*TabularMemRedFn)(void *record);
typedef TabularStructure *(*TabularLockFn)(void *record);
typedef void (*TabularUnlockFn)(void *record);
typedef struct Layout_Container *(*TabularSubdocContentFn)(void *record);

struct Part {
  int32_t kind;
  Part *parent; // a block part; null for the root
  Part *next, *previous;
  void *record;
  // Blocks.
  Part *first, *last;
  void *blockId;
  TabularProcessFn process;
  TabularBackgroundFn background;
  int32_t laidOut;   // laid out at the current width
  int32_t processed; // processed at least once
  // Partitions and sub-documents.
  void *key; // 0, the identity of an atomic partition, or the view object
  TabularContentFn content;
  TabularAreaFn area;
  TabularMemRedFn memoryReduction;
  int32_t offset; // how far an atomic partition is scrolled sideways
  TabularLockFn lock;
  TabularUnlockFn unlock;
  TabularSubdocContentFn subdocContent;
  TabularDestroyFn destroy;
};

enum {
  TabularPosition_Start = 0, // at or before the start of the document
  TabularPosition_Inside = 1,
  TabularPosition_End = 2 // at or after its end
};

typedef struct TabularPosition {
  int32_t kind;
  Part *subdoc; // the sub-document part the position is in, or null
  Part *block;
  Part *child;
  int32_t height; // of that partition when the position was set
  int32_t heightValid;
  int32_t offset; // how far the top of the visible area lies below the part's top
} TabularPosition;

typedef struct TabularDocStackLevel {
  Part *subdoc;
  TabularStructure *structure;
} TabularDocStackLevel;

typedef struct DocStack {
  TabularStructure *innermost;
  TabularDocStackLevel levels[Tabular_DocStackDepth];
  int32_t count;
} DocStack;

// The cursor a block's process function and the layout hooks work with: the
// next part is expected at *cursor (a next link or a block's first-child link).
struct TabularContext {
  TabularStructure *structure;
  int32_t screenWidth;
  Part *block;
  Part **cursor;
};

struct TabularStructure {
  Pal_Thread_Mutex mutex;
  Part *rootPart;
  TabularPosition position;
  int32_t screenWidth, screenHeight;
  int32_t dimensionsSet;
  int32_t screenTop;
  int32_t bgRefPoint;
  int32_t walkCount;
  void *reserve;
  int32_t canScrollUp, canScrollDown; // 2 while unknown
};

// The header every walker starts with.
struct TabularWalker {
  void *context;
  void (*onNewBlock)(TabularWalker *walker, Part *block);
  void (*onEndBlock)(TabularWalker *walker, Part *block);
  void (*onNewChild)(TabularWalker *walker, Part *block, Part *child);
  int (*handlePartition)(TabularWalker *walker, Part *block, Part *part, const BoundingBox *box);
  int (*onSubdoc)(TabularWalker *walker, Part *subdoc);
  int32_t process;   // lay out blocks never laid out
  int32_t relayout;  // lay a block out again before handling its partitions
  int32_t backwards; // towards the start
  int32_t handling;  // parts go to the callbacks
  int32_t stop;      // set by a callback to end the walk
  int32_t depth;     // sub-document nesting
};

/* ---- creation and building ---------------------------------------------------------- */

// 0, 1 (out of memory) or the mutex's error.
int TabularStructure_create(TabularStructure **ts, Kelda_Context *ctx);
// Destroys the tree (each record through its part's destroy function), the
// mutex and the record. Null is accepted.
void TabularStructure_destroy(TabularStructure *ts);

// The adders: 0 (added, or the matching part at the cursor kept and the new
// record destroyed), 1 out of memory or 4113 mismatch; after 1 or 4113 the
// record still belongs to the caller.
int TabularStructure_addRootBlock(TabularStructure *ts, void *blockRecord, void *blockId,
                                  TabularProcessFn process, TabularDestroyFn destroy,
                                  TabularBackgroundFn background);
int TabularStructure_addBlock(TabularContext *context, void *blockRecord, void *blockId,
                              TabularProcessFn process, TabularDestroyFn destroy,
                              TabularBackgroundFn background);
int TabularStructure_addPartition(TabularContext *context, void *partitionRecord, void *key,
                                  TabularContentFn content, TabularAreaFn area,
                                  TabularDestroyFn destroy, TabularMemRedFn memoryReduction);
int TabularStructure_addSubdoc(TabularContext *context, void *subdocRecord, void *key,
                               TabularLockFn lock, TabularUnlockFn unlock,
                               TabularSubdocContentFn content, TabularDestroyFn destroy);
// Past the part at the cursor and the waiting partitions after it.
void TabularStructure_nextPart(TabularContext *context);
int TabularStructure_exploring(TabularContext *context);
void *TabularStructure_getBlockArg(TabularContext *context);
void *TabularStructure_getBlockId(TabularContext *context);
TabularStructure *TabularStructure_getFromContext(TabularContext *context);
int32_t TabularStructure_getLayoutWidth(TabularContext *context);
void *TabularStructure_getPartitionArg(TabularContext *context);
int TabularStructure_isSinglePartBlock(TabularContext *context);
// A copy the caller frees with Pal_Mem_free; null when out of memory.
TabularContext *TabularStructure_copyContext(const TabularContext *context);
void TabularStructure_enterCriticalSection(TabularContext *context);
void TabularStructure_leaveCriticalSection(TabularContext *context);
void TabularStructure_invalidatePartition(TabularContext *context);
int TabularStructure_hasAtomicPartition(TabularContext *context, void *key);
int TabularStructure_partitionHasContent(TabularContext *context);

/* ---- reading ------------------------------------------------------------------------- */

void TabularStructure_getPos(TabularStructure *ts, TabularPosition *position);
void TabularStructure_setPos(TabularStructure *ts, const TabularPosition *position);
Part *TabularStructure_getRootPart(TabularStructure *ts);
int32_t TabularStructure_getScreenTop(TabularStructure *ts);
void TabularStructure_setScreenTop(TabularStructure *ts, int32_t top);
int32_t TabularStructure_getScreenWidth(TabularStructure *ts);
int32_t TabularStructure_getScreenHeight(TabularStructure *ts);
void TabularStructure_setScreenDimensions(TabularStructure *ts, int32_t width, int32_t height);
int32_t TabularStructure_getBgRefPoint(TabularStructure *ts);
void TabularStructure_moveBgRefPoint(TabularStructure *ts, int32_t delta);
void TabularStructure_setScrollFlags(TabularStructure *ts, int32_t up, int32_t down);
void TabularStructure_scrollPossible(TabularStructure *ts, int32_t *up, int32_t *down);

// Tree links; callers hold the structure's mutex or own the tree alone.
Part *Part_getFirstChild(Part *block);
Part *Part_getLastChild(Part *block);
Part *Part_getPrevious(Part *part);
Part *Part_getNext(Part *part);
void *Part_getSubdoc(Part *part);
int32_t Part_getPosition(Part *part);
Part *Part_atPosition(Part *block, int32_t index);
int Part_atScreenTop(Part *block, const TabularPosition *position);

void *TabularStructure_getBlockBackground(Part *block);
// With one more reference (the caller releases it), or null.
struct Edr_Layout_ContainerRef *TabularStructure_getPartitionContent(Part *partition);
int32_t TabularStructure_getOffset(Part *partition);
int TabularStructure_isAtomicPartition(Part *part);
struct Layout_Container *TabularStructure_getSubdocContent(Part *subdoc);
TabularStructure *TabularStructure_lockSubdoc(Part *subdoc);
void TabularStructure_unlockSubdoc(Part *subdoc);
// Moves an atomic partition sideways; the movement applied.
int32_t TabularStructure_changeOffset(TabularStructure *ts, Part *partition, int32_t dx);

/* ---- walking and positions -------------------------------------------------------------- */

// From startPart (the root when null) to the end (or start) of the tree.
// 0, 1 when the reserve cannot be had, or the first error of a process
// function or a callback.
int TabularStructure_walk(TabularStructure *ts, TabularWalker *walker, Part *startPart);
int TabularStructure_walkSubdoc(TabularStructure *outer, TabularStructure *nested,
                                TabularWalker *walker, Part *startPart);

void TabularStructure_initialiseDocStack(DocStack *stack);
// The innermost position reached from ts's position, the sub-documents on
// the way locked and pushed.
void TabularStructure_getDocStack(TabularStructure *ts, DocStack *stack,
                                  TabularPosition *position);
void TabularStructure_applyDocStack(TabularStructure *ts, DocStack *stack,
                                    const TabularPosition *position);
// Unlocks the pushed sub-documents, innermost first.
void TabularStructure_finaliseDocStack(DocStack *stack);
// 0, or 1 when the stack is full (nothing pushed).
int TabularStructure_pushDocStack(DocStack *stack, Part *subdoc, TabularStructure *nested);
void TabularStructure_popDocStack(DocStack *stack);

// Lays the block out first when it is not laid out at the current width.
int TabularStructure_getPartitionBound(TabularStructure *ts, Part *block, Part *partition,
                                       BoundingBox *box);
void TabularStructure_invalidate(TabularStructure *ts);
// Moves the reading position of source onto destination. 0 or 1.
int TabularStructure_copyPosition(TabularStructure *destination, TabularStructure *source);

/* ---- walkers ------------------------------------------------------------------------ */

// What the render and traversal walks hand to their content callback.
typedef struct TabularContent {
  int32_t kind; // 0 a partition, 1 before a sub-document's content, 2 after it
  struct Layout_Container *container; // the partition's content, or the nested page's base
  int32_t horizontalOffset;           // of a partition
  int32_t y;      // how far the top lies below the top of the visible area
  int32_t yAfter; // kind 2: the running y after the sub-document
} TabularContent;
// Nonzero ends the walk with that result.
typedef int (*TabularContentCallback)(const TabularContent *content, void *data);
// Draws a block background object (boxes relative to the top of the view).
typedef int (*TabularBackgroundCallback)(struct Edr_Layout_StaticObject *object, void *userData);

// Moves the reading position by dy (positive: towards the end). 0.
int TabularStructure_pan(TabularStructure *ts, int32_t dy);
// Shortens dy so that the ends are not passed; 1 when dy changed.
int TabularStructure_restrictPan(TabularStructure *ts, int32_t *dy);
int TabularStructure_checkGaps(TabularStructure *ts);
int TabularStructure_minimiseGaps(TabularStructure *ts);
int TabularStructure_getScrollPos(TabularStructure *ts, int32_t *range, int32_t *position);
int TabularStructure_zoomChange(TabularStructure *ts, int32_t width, int32_t height);
// content gets data, background gets userData.
int TabularStructure_renderArea(TabularStructure *ts, TabularContentCallback content,
                                TabularBackgroundCallback background, void *data, void *userData);
int TabularStructure_traverse(TabularStructure *ts, TabularContentCallback content, int all,
                              void *userData);
int32_t TabularStructure_moveCentralAtomicPart(TabularStructure *ts, int32_t dx, int32_t *bottom,
                                               int32_t *top);
