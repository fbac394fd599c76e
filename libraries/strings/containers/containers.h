// The engine's shared containers (this header includes the owning ones; the
// intrusive structures are container.h and intrusive_lists.h), and the one
// place that sets out how their callbacks answer. The conventions differ
// from container to container: callers follow the row of the one they use.
//
// | Container / call              | Callback result                         | Call result                          |
// |-------------------------------|-----------------------------------------|--------------------------------------|
// | ArrayListPtr_enumerate        | 1 stop; -1 stop; -2 remove this item    | 1 when stopped by 1, else 0          |
// |                               | and stop; -3 remove this item and go    |                                      |
// |                               | on; anything else goes on               |                                      |
// | ArrayListStruct_enumerate     | 0 goes on; anything else stops          | 1 when the last call returned 1      |
// | ArrayList*_find*, _remove     | match: 0 is a match                     |                                      |
// | ArrayList* sorted calls, sort | compare: <0, 0, >0                      |                                      |
// | Collection_foreach            | nonzero goes on; 0 stops                | 1 whenever the collection exists     |
// | Collection_setSorting         | compare: <0, 0, >0                      |                                      |
// | List_enumerate                | -1 stop; 1 stop; anything else goes on  | 1 when stopped by 1, else 0          |
// | List_find                     | 0 is a match; 2 stops with no match     | the matching item or null            |
// | RedBlack_enumerateTree        | 0 goes on; anything else stops          | the stopping result, or 0            |
// | RedBlack compare              | compare(stored key, caller key)         |                                      |
// | Hashtable equality function   | nonzero when EQUAL (unlike match fns);  |                                      |
// |                               | caller's key first, stored key second   |                                      |
// | Hashtable_iterator*           | -                                       | 1 on an entry, 0 at the end          |
// | StringMap_first / _next       | -                                       | 1 on an entry, 0 at the end          |
// | Container (container.h)       | match: nonzero is a match; compare:     |                                      |
// |                               | nonzero while the new item goes after   |                                      |
// | NTree_iterate                 | nonzero ends the walk; flags word Stop  | the ending result, or 0              |
// |                               | ends it, SkipChildren skips a subtree   |                                      |
//
// Ownership: array lists, hash tables, red-black trees, dictionaries and
// string maps own what they hold and free it through the functions given at
// creation; collections, lists without a destroy function, stacks and the
// intrusive structures never own their items. Destroy functions of
// handle-based containers take the address of the caller's handle and null
// it. None of them locks, except a synchronised Collection (and a
// synchronised RedBlack tree), whose mutex does not nest.
#pragma once

#include "libraries/strings/containers/arraylist.h"
#include "libraries/strings/containers/collection.h"
#include "libraries/strings/containers/dictionary.h"
#include "libraries/strings/containers/hashtable.h"
#include "libraries/strings/containers/list.h"
#include "libraries/strings/containers/redblack.h"
#include "libraries/strings/containers/stringmap.h"
