// The layout hooks of the reflow mode (layout mode 2): they record a
// document's blocks, partitions and nested documents in the page's reflow
// structure instead of laying the whole document out, and lay one block out
// on demand when a walk of the display side first needs it (Block_process).
//
// A partition holds its content in its own container, in partition
// coordinates (y = 0 at its top, content below).
#pragma once

#include <stdint.h>

#include "libraries/layout/layout_state.h"
#include "libraries/layout/reflow.h"

struct Margin;
struct Edr_Style_Context;
struct Edr_Object;
struct Edr_Layout_Page;

// The block processor of mode 2: without a cursor it records the root block
// of the page's structure; inside a block being laid out it ends the current
// partition, records the nested block (laid out later) and starts the next
// partition. 0, 1 or 4113.
int Layout_processBlockTessalin(Layout_State **state, struct Edr_Style_Context *style,
                                struct Edr_Object *block, struct Margin *margin);
// The view processor of mode 2: records the view as a sub-document between
// two partitions. 0, 1 or 4113.
int Layout_processViewTessalin(Layout_State *state, struct Edr_Object *view);

// Starts a partition (a new part when newPartition, content lists and a
// packer across the column when startContent) and ends the one at the
// cursor (its box and container; lists and packer destroyed when release).
int Partition_begin(Layout_State *state, int newPartition, int startContent, void *key);
int Partition_end(Layout_State *state, int release, int32_t minimumHeight);

// The record of a nested document's part: the view object's data and the
// page held between Subdoc_lock and Subdoc_unlock.
typedef struct Tessalin_Subdoc {
  struct Edr_View *view;         // not owned
  struct Edr_Layout_Page *page;  // null while unlocked
} Tessalin_Subdoc;

// The part functions.
int Block_process(void *record, void *blockObject, TabularContext *context);
void Block_destroy(void *record);
void *Block_getBg(void *record);
struct Edr_Layout_ContainerRef *Partition_content(void *record);
void Partition_area(void *record, BoundingBox *box);
void Partition_destroy(void *record);
void Partition_memRed(void *record);
TabularStructure *Subdoc_lock(void *record);
void Subdoc_unlock(void *record);
struct Layout_Container *Subdoc_content(void *record);
void Subdoc_destroyArg(void *record);
