// The layout iterator: hands the objects of one block's subtree to block
// placement, one Layout_Item at a time, in document order. On top of the
// document iterator it keeps a lookahead queue of the line being built (so a
// line can be thrown away and laid out again), puts an object or the rest
// of a text back in front (requeue), keeps one checkpoint for trial layout,
// a list of deferred objects (floats set aside until the line is done), and
// two stops that end a line early (at a group, at inline positioning).
#pragma once

#include <stdint.h>

#include "libraries/edr/edr.h"
#include "libraries/layout/layout_state.h"

struct Edr_Style_Context;
struct Edr_Iterator;
struct Edr_Lineage;
struct Layout_InlineGroup;

typedef struct Layout_Item {
  struct Edr_Style_Context *style; // shared with the queue's reference
  Edr_Obj object;                  // null: none (end, or a stop)
  int32_t offset;                  // character offset into a text
  int32_t floatGroup;
  int32_t breakAfter;
  int32_t requeueCount;
} Layout_Item;

typedef struct Layout_Iter {
  struct Edr_Iterator *iter;
  Layout_Item *queue;
  int32_t count, capacity, index;
  Layout_Item *deferred;
  int32_t deferredRead, deferredCount, deferredCapacity;
  Layout_InlineGroupList *groups[2];
  struct Layout_InlineGroup *marks[2];
  int32_t checkIndex, checkOffset;
  int32_t stopAtInlinePositioning;
  int32_t stopAtGroup;
  int32_t reflow;
  Edr_Obj stopOutside; // stop at the first object outside this group; null: none
} Layout_Iter;

int Layout_Iter_create(Layout_Iter **out, Layout_State *state, Edr_Obj startObject,
                       struct Edr_Style_Context *style, int reflow);
void Layout_Iter_destroy(Layout_Iter *iter);
int Layout_Iter_getNextObj(Layout_Iter *iter, Layout_Item *item);
int Layout_Iter_peekNextObj(Layout_Iter *iter, Layout_Item *item);
int Layout_Iter_requeueFrom(Layout_Iter *iter, const Layout_Item *item);
int Layout_Iter_defer(Layout_Iter *iter, const Layout_Item *item);
int Layout_Iter_getNextDeferred(Layout_Iter *iter, Layout_Item *item);
void Layout_Iter_setCheckPoint(Layout_Iter *iter);
void Layout_Iter_revertToCheckPoint(Layout_Iter *iter);
int Layout_Iter_stillAtCheckPoint(const Layout_Iter *iter);
void Layout_Iter_flushLine(Layout_Iter *iter);
int Layout_Iter_advanceToObjectLineage(Layout_Iter *iter, const struct Edr_Lineage *lineage);
void Layout_Iter_StopAtGroup(Layout_Iter *iter);
void Layout_Iter_AllowGroup(Layout_Iter *iter);
// Stops the iterator at the first object that is not inside group (null:
// no such stop).
void Layout_Iter_StopOutside(Layout_Iter *iter, Edr_Obj group);
void Layout_Iter_StopAtInlinePositioning(Layout_Iter *iter);
void Layout_Iter_AllowInlinePositioning(Layout_Iter *iter);
// An inline style object that positions what follows (Position set to
// positioned origins or Absolute).
int Layout_isInlinePosition(Edr_Obj object);
