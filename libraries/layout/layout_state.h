// The layout state: the one record every step of flow layout receives.
// It says where the current block is, how wide it may be, which area of
// which page it fills, which packer and static-object lists receive the
// results, and which callbacks move layout on to the next page, column or
// cell. States form a tree (section, pages, column blocks, tables, cells);
// all states of a section share one reference-counted Layout_StateShared,
// which also keeps the block stack: entering a nested block pushes the
// current block, leaving it pops it.
//
// The first state of a section carries Layout_StateFirst after it: the
// first counter frame, the counter-stack head and the two shared flag words
// (inside a table, table pass). Child states are copies and point at the
// same words, so every state of the section sees them.
#pragma once

#include <stdint.h>

// A 64-bit coordinate sum clamped to the 32-bit range layout keeps, kept
// clear of the unbounded marker (INT32_MIN).
inline int32_t Layout_sat(int64_t v) {
  return v > 0x7FFFFFFF ? 0x7FFFFFFF : v < -0x7FFFFFFF ? -0x7FFFFFFF : (int32_t)v;
}

#include "libraries/platform/alien_types.h"
#include "libraries/rasteriser/box.h"

typedef struct Edr Edr;
struct Edr_Object;
struct Layout_Container;
struct Layout_Context;
struct Layout_Iter;
struct Edr_Layout_List;
struct Packer;
struct TabularStructure;
struct TabularContext;
struct Layout_TableData;
struct Layout_ColData;
struct Layout_CellData;
struct Layout_InlineGroupList;
struct Edr_Style_Context;
struct Edr_Lineage;

// Four signed lengths: top, bottom, left, right.
typedef struct Layout_Edges {
  int32_t top, bottom, left, right;
} Layout_Edges;

// The current block, saved and restored as a whole by the block stack.
typedef struct Layout_CurrentBlock {
  int32_t rightInset;
  int32_t lineStartX, lineEndX;
  int32_t markerTab;
  int32_t savedClearance; // 0x80000000 when none
  int32_t marginInterruptions;
  Layout_Edges margins, borders, padding;
  int32_t display, position, direction, floating, textAlign;
  int32_t width;
  int32_t contentLeft, contentRight;
  int32_t offsetFlags; // 1 horizontal, 2 vertical
  struct Layout_Iter *iter;
  struct Edr_Object *sectionObject;
  intptr_t hasTransform;
  int32_t leftInset;
  int32_t blockAlign; // Left 100, Right 134, Center 52 or 0
  int32_t freeWidth;  // a marquee's room: the free width where it starts
  // A TAB to a centred, right or decimal stop on the current line: it takes
  // no room while the text after it is placed, and gets its width when that
  // text ends (the next TAB or the line's end). Null when none is pending.
  struct Edr_Layout_StaticObject *alignedTab;
  int32_t alignedStop;    // the stop's x, at most the line's end
  int32_t alignedKind;    // 1 centred, 2 right, 3 decimal
  int32_t alignedStart;   // x where the text after the TAB starts
  int32_t alignedDecimal; // decimal: x of the first point, INT32_MIN until met
  int32_t alignedLeader;  // the stop's leader (Edr_Style_Tab_LeaderMask bits shifted down)
} Layout_CurrentBlock;

// The page-sequence record that travels from page to page: the first page's
// lives in the section's shared record, each further page state owns a copy.
typedef struct Layout_PageSequence {
  struct Edr_Style_Context *sectionStyle; // not owned
  struct Edr_Style_Context *pageStyle;    // owned; null at the start of a page
  int32_t section;
  int32_t page;        // page number within the section
  int32_t docPageBase; // document page number of the section's first page
  int32_t bodyHeight;
  int32_t paginated; // 1 when the section is paginated
  int32_t marquee;
  int32_t blink;
  int32_t lockCount;
  // Start position of the page: first object, offset, pending top margin,
  // pending text indent, marker pending.
  intptr_t start[5];
  struct Layout_State *pageState;
  // A page without a bottom: its footer, laid out from the area's top and
  // put below the content when the page is finished (owned lists, null
  // when none), and the room it takes there.
  struct Edr_Layout_List *footer;
  struct Edr_Layout_List *footerSecond;
  int32_t footerHeight;
} Layout_PageSequence;

typedef struct Layout_CounterFrame {
  int32_t value;
  struct Layout_CounterFrame *next;
} Layout_CounterFrame;

typedef struct Layout_State Layout_State;
struct Margin;
// The block processor: lays out a block's content (flow, or reflow).
typedef int (*Layout_BlockFn)(Layout_State **state, struct Edr_Style_Context *style,
                              struct Edr_Object *block, struct Margin *margin);
// Places the shapes anchored in block that its text wraps around, from (x, y).
typedef int (*Layout_WrapFn)(Layout_State **state, struct Edr_Style_Context *style,
                             struct Edr_Object *block, int32_t x, int32_t y);
// Moves layout on to the next page, column or cell: *broke = 1 and *state
// the new state, or *broke = 0 with nothing changed.
typedef int (*Layout_BreakFn)(Layout_State **state, int reason, int *broke,
                              const struct Margin *margin);
typedef int (*Layout_FinishFn)(Layout_State **state, int status);

typedef struct Layout_StateList {
  Layout_State *first, *last;
} Layout_StateList;

// Layout state flags.
enum {
  Layout_Flag_ShrinkToFit = 0x20,
  Layout_Flag_CellWidth = 0x40,
  Layout_Flag_ListReset = 0x80,
  Layout_Flag_Wrap = 0x100,
  Layout_Flag_Compat = 0x200,
  Layout_Flag_Hidden = 0x400,
  Layout_Flag_Rtl = 0x800,
  Layout_Flag_Placeholder = 0x1000,
  Layout_Flag_WordDoc = 0x2000,
  Layout_Flag_HasWidth = 0x10000,
  Layout_Flag_AtTop = 0x20000,
  Layout_Flag_Overflow = 0x40000,
  Layout_Flag_Relative = 0x80000,
  Layout_Flag_Absolute = 0x100000,
  Layout_Flag_OverflowHidden = 0x200000,
  Layout_Flag_Marquee = 0x400000,
  Layout_Flag_LeftSet = 0x800000,
  Layout_Flag_RightSet = 0x1000000,
  Layout_Flag_Floated = 0x4000000
};

struct Layout_State {
  Layout_CurrentBlock block;
  Edr *doc;
  struct Layout_Container *container;
  uint32_t flags;
  Kelda_Context *ctx;
  struct Layout_Context *layoutContext;
  BoundingBox area; // y0 0x80000000 when the area has no bottom
  struct Edr_Layout_List *list;
  struct Edr_Layout_List *joinList;
  struct Edr_Layout_List *lineList;
  struct TabularStructure *tabular;
  struct TabularContext *tabularContext;
  struct Packer *packer;
  BoundingBox blockBox;
  int32_t tableOffset; // the height of the table above a table part or cell
  int32_t rightmostX;
  int32_t lowestY;
  int32_t firstColumn;
  int32_t endColumn;
  Layout_BlockFn processBlock;
  Layout_WrapFn handleWrapping;
  Layout_BreakFn breakFn;
  Layout_FinishFn finishFn;
  Layout_State *nextPart;
  Layout_State *parent;
  Layout_State *nextSibling;
  Layout_State *prevSibling;
  Layout_StateList *children;
  BoundingBox positionedBox;
  Layout_CounterFrame **counterHead;
  Layout_PageSequence *pageSequence;
  struct Layout_ColData *colData;
  struct Layout_TableData *tableData;
  struct Layout_CellData *cellData;
  int32_t mode; // 0 paged, 1 flow to the view width, 2 reflow
  int32_t inTextBox;
  int32_t *insideTable;
  int32_t *tablePass;
  int32_t containingWidth;
  int32_t moveX, moveY;
  int32_t lineFontSize;
  int32_t lineHeight;
  int32_t marginSuppress;
  struct Layout_StateShared *shared;
};

// The five extra words of a section's first state.
typedef struct Layout_StateFirst {
  Layout_State state;
  Layout_CounterFrame firstFrame;
  Layout_CounterFrame *counterHead;
  int32_t insideTable;
  int32_t tablePass;
} Layout_StateFirst;

typedef struct Layout_BlockRecord {
  Layout_CurrentBlock block;
  uint32_t flags;
  int32_t containingWidth;
  BoundingBox positionedBox;
  BoundingBox blockBox;
  int32_t rightmostX, lowestY;
  struct Edr_Layout_List *lineList;
  struct Layout_BlockRecord *newer; // cached for reuse
  struct Layout_BlockRecord *older;
} Layout_BlockRecord;

// The anchors of an inline-group list.
typedef struct Layout_InlineGroupList {
  struct Layout_InlineGroup *first, *last;
} Layout_InlineGroupList;

typedef struct Layout_StateShared {
  int32_t refCount;
  Layout_PageSequence pageSequence;
  struct Layout_TableData *tableData;
  struct Layout_ColData *colData;
  Layout_BlockRecord *top;   // null when the stack is empty
  Layout_BlockRecord *bottom; // first record ever allocated
  Layout_InlineGroupList groups[2];
  const intptr_t *restart;      // the restart request being served, or null
  int32_t restartReached;       // the restart object has been reached
  struct Edr_Lineage *lineage; // owned
  // The list marker waiting for its item's first line (owned), its slot
  // width and whether it stands inside the content.
  struct Edr_Layout_StaticObject *marker;
  struct Edr_Layout_StaticObject *markerBorder; // a Word rule marker's border and background
  int32_t markerWidth;
  int32_t markerInside;
  int32_t markerKind;   // Edr_StyleV_Inside / _Outside / _RunIn, or _Length with markerOffset
  int32_t markerOffset; // a length position's distance from the layout area's edge
  int32_t markerGap;    // the room a TAB at the marker's end takes before the text
  int32_t markerWord;   // a Word document's list number: its TAB goes to the next stop
  int32_t markerShift;  // how far a centred or right-aligned number stands before its slot
  int32_t markerLeader; // the leader of the stop the marker's TAB reaches (0 none)
  int32_t *chartTypes;  // the chart object type ids of this pass, made on first use (owned)
} Layout_StateShared;

Layout_State *Layout_State_createFirstState(Edr *doc);
Layout_State *Layout_State_create(void);
void Layout_State_copy(Layout_State *dst, const Layout_State *src);
// 0, or 1 with nothing changed.
int Layout_State_newChild(Layout_State *parent, Layout_State **child, const Layout_State *tmpl);
void Layout_State_finalise(Layout_State *state);
void Layout_State_destroy(Layout_State *state);
void Layout_StateShared_addRef(Layout_StateShared *shared);
void Layout_StateShared_deleteRef(Layout_StateShared *shared);
int Layout_State_pushBlock(Layout_State *state);
void Layout_State_popBlock(Layout_State *state);
int Layout_State_blockNeedsPacker(const Layout_State *state);

// Where content is being laid out: the list and packer it goes to, the
// containing width, the positioned and block boxes and the break function.
typedef struct Layout_FlowTarget {
  struct Edr_Layout_List *list;
  struct Packer *packer;
  int32_t containingWidth;
  BoundingBox positionedBox;
  BoundingBox blockBox;
  Layout_BreakFn breakFn;
} Layout_FlowTarget;

// Saves the state's flow target in *saved and sends content into list and
// packer over box instead (never breaking a page, no block laid out yet).
void Layout_State_redirectFlow(Layout_State *state, struct Edr_Layout_List *list, struct Packer *packer,
                               const BoundingBox *box, Layout_FlowTarget *saved);
// Puts back a flow target saved by Layout_State_redirectFlow.
void Layout_State_restoreFlow(Layout_State *state, const Layout_FlowTarget *saved);

int Layout_StateList_create(Layout_StateList **list, Layout_State *first);
void Layout_StateList_add(Layout_StateList *list, Layout_State *state);
void Layout_StateList_remove(Layout_StateList *list, Layout_State *state);
void Layout_StateList_destroy(Layout_StateList *list);
void Layout_StateList_recDestroy(Layout_StateList *list);
void Layout_StateList_finish(Layout_StateList *list);

/* ---- counters --------------------------------------------------------------------- */

void Layout_Counter_push(Layout_CounterFrame *frame, Layout_State *state);
void Layout_Counter_pop(Layout_State *state);
void Layout_Counter_increment(Layout_State *state);
int32_t Layout_Counter_getCounter(const Layout_State *state);
// The marker text (NUL-terminated, the caller frees it), or null when out of
// memory. In a paginated section the chain of all open counters above 0,
// outermost first; otherwise the innermost counter above 0.
uint16_t *Layout_Counter_getText(Layout_State *state, int32_t style);
