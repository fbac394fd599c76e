// The layout iterator: the walk flow layout makes over a group's content. It
// goes down through inline groups and stops at what layout places — block
// groups, positioned and floating groups, breaks, text, paths and other
// leaves — handing out each with its computed style; plain style objects
// are folded into the style of what follows them. Siblings share one style
// context; a context is copied only when a style object is folded into it.
//
// Lineages (an object with its ancestors) let layout jump the iterator to
// one object; the ancestor-block functions find the block-level group that
// contains an object.
//
// The iterator creates style contexts: its caller holds the document's read
// lock and has locked the style sheets (Edr_StyleSheets_lock).
#pragma once

#include <stdint.h>

#include "libraries/edr/edr.h"

struct Edr_Style_Context;
typedef struct Edr_Iterator Edr_Iterator;

typedef struct Edr_IteratorItem {
  Edr_Obj object;                  // null at the end
  struct Edr_Style_Context *style; // held by the iterator until the next call
} Edr_IteratorItem;

// An object with its ancestors: count objects from the root down to the
// object, then a null; block is the nearest block-level one among them.
typedef struct Edr_Lineage {
  int32_t count;
  Edr_Obj block;
  Edr_Obj objects[1];
} Edr_Lineage;

// An iterator over the children of start, whose style is style (the
// iterator takes its own reference), moved to the first item. 0, 1 out of
// memory, or a style error (nothing left behind).
int Edr_Iterator_create(Edr *doc, Edr_Obj start, struct Edr_Style_Context *style, Edr_Iterator **iterator);
// The current item and a move to the next. separated is 0 only when the item
// and the next are both text touching without white space; done is 1 when
// the walk is over. 0 or a style error.
int Edr_Iterator_next(Edr_Iterator *iterator, Edr_IteratorItem *item, int *separated, int *done);
// Moves forward to the first position whose object is in lineage and makes
// the style contexts of the walk there.
int Edr_Iterator_advanceToObjectLineage(Edr_Iterator *iterator, const Edr_Lineage *lineage);
// 1 when the walk's current position lies inside group (the group was
// returned and is being walked into), else 0.
int Edr_Iterator_isInside(const Edr_Iterator *iterator, Edr_Obj group);
// Null allowed.
void Edr_Iterator_destroy(Edr_Iterator *iterator);

// *lineage (the caller frees it with Pal_Mem_free). 8 for a null object, 1
// out of memory. No lock of its own.
int Edr_Obj_findLineage(Edr *doc, Edr_Obj object, Edr_Lineage **lineage);
int Edr_Obj_objectInLineage(const Edr_Lineage *lineage, Edr_Obj object);
// 1 in *isBlock for a group whose Display is block-level. No lock.
int Edr_Internal_Obj_isBlockObject(Edr *doc, Edr_Obj object, int *isBlock);
// The nearest block-level group at or above object that is not a text box's
// content block; null when none. No lock.
int Edr_Internal_Obj_findAncestorBlock(Edr *doc, Edr_Obj object, Edr_Obj *block);
// As above under the read lock, *block claimed; 19 when there is none.
int Edr_Obj_findAncestorBlock(Edr *doc, Edr_Obj object, Edr_Obj *block);
