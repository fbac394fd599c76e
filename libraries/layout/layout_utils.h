// Small pieces of flow layout: the collapsed-margin record,
// the two inline-group lists of a section's shared state, and placing
// inline runs on the line being built.
#pragma once

#include <stdint.h>

#include "libraries/edr/edr.h"
#include "libraries/layout/layout_state.h"
#include "libraries/strings/text/word_boundary.h"

struct Edr_Layout_List;
struct Edr_Layout_StaticObject;
struct Edr_Iterator;
struct Edr_Style_Context;

/* ---- vertical alignment ------------------------------------------------------------- */

// Sets the vertical offset and the line-alignment bits of an inline object
// from VerticalAlign: a length or a percentage of a LineHeight length moves
// it; Middle, TextTop and TextBottom place it against the extent of the
// parent's font, Super and Sub raise or lower text by its font's offsets;
// Top and Bottom (and Super and Sub of other objects) align it to the
// line's top or bottom.
void Layout_getVerticalAlignment(Layout_State *state, const struct Edr_Style_Context *style,
                                 struct Edr_Layout_StaticObject *object);

/* ---- collapsed margins -------------------------------------------------------------- */

typedef struct Margin {
  int32_t positive;
  int32_t negative;
  int32_t interruptions;
} Margin;

void Margin_init(Margin *margin);
void Margin_collapse(Margin *margin, int32_t value);
int32_t Margin_value(const Margin *margin);
void Margin_interrupt(Margin *margin);
int32_t Margin_getInterruptions(const Margin *margin);

/* ---- inline groups ------------------------------------------------------------------- */

typedef struct Layout_InlineGroup {
  struct Edr_Iterator *iter;       // owned
  struct Edr_Style_Context *style; // one reference
  intptr_t words[4];               // the caller's
  struct Layout_InlineGroup *next;
  struct Layout_InlineGroup *prev;
} Layout_InlineGroup;

void Layout_InlineGroup_addEnd(Layout_InlineGroupList *list, Layout_InlineGroup *group);
// Unlink and return the first / last element; null when empty.
Layout_InlineGroup *Layout_InlineGroup_getFirst(Layout_InlineGroupList *list);
Layout_InlineGroup *Layout_InlineGroup_getLast(Layout_InlineGroupList *list);
// Peek; null for a null or empty list.
Layout_InlineGroup *Layout_InlineGroup_findFirst(const Layout_InlineGroupList *list);
Layout_InlineGroup *Layout_InlineGroup_findLast(const Layout_InlineGroupList *list);
// Destroys the group's iterator, releases its style; null allowed.
void Layout_InlineGroup_destroy(Layout_InlineGroup *group);
// Destroys elements from the end until mark is last or the list is empty.
void Layout_InlineGroup_rewindList(Layout_InlineGroupList *list, Layout_InlineGroup *mark);

/* ---- focus ----------------------------------------------------------------------------- */

// Clears the object's focus mark, then marks it as lying in a link (2) when
// it has a source, is not hidden, has a non-empty box and its source can be
// focused. Returns the focusability test's result (0 when not tested).
int Layout_Utils_setFocusability(Edr *doc, struct Edr_Layout_StaticObject *object);
// For the first visible leaf of a focusable group whose style gives an
// access key (number or string): appends a half-transparent blue 5000-unit
// square hanging from the top-left corner of box (moved by offset) to list.
// 0 or 1.
int Layout_addAccessKeyHint(Layout_State *state, Edr_Obj object,
                            const struct Edr_Style_Context *style, struct Edr_Layout_List *list,
                            Point offset, const BoundingBox *box);

/* ---- placing inline runs -------------------------------------------------------------- */

// Moves the list's objects to the line position (from the line end leftwards
// for direction Rtl, 135) and appends them to destination; an empty list or
// box destroys them. The list is freed and *list cleared in every case.
void Layout_Utils_placeInlineList(struct Edr_Layout_List *destination,
                                  struct Edr_Layout_List **list, int32_t direction,
                                  int32_t *lineX, int32_t *lineEnd);
// Places one object by its box width, from the line end leftwards when the
// style's Direction is Rtl; 1 when placed right to left.
int Layout_Utils_placeInlineObject(struct Edr_Layout_StaticObject *object,
                                   const struct Edr_Style_Context *style, int32_t *lineX,
                                   int32_t *lineEnd, int32_t leftExtra, int32_t rightExtra);
