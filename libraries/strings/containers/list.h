// List: the engine's singly linked list of data pointers, and Stack, a List
// used at its tail.
//
// The list hands out small items (data, next) that callers hold to walk,
// insert relative to, move or remove. A list may own its data through a
// data-destroy function, called whenever the list drops an item, and may draw
// its items from a pool that grows in blocks of doubling size, so that
// long-lived lists with frequent insertions do not allocate per item. Pool
// blocks are freed only when the list is destroyed. Neither type is locked.
//
// Results are error codes (0 success) where the comments say so.
#pragma once

#include <stdint.h>

typedef void (*List_DestroyFn)(void *data);
// 0 and the data are the same; 2 stops the search without a match.
typedef int (*List_FindFn)(const void *key, void *data);
// Negative, 0 or positive as a sorts before, with or after b.
typedef int (*List_CompareFn)(const void *a, const void *b);

struct List_Item {
  void *data;
  List_Item *next;
};

// One block of pool items.
struct List_Chunk {
  List_Item *block;
  List_Chunk *next;
};

struct List {
  int32_t size;
  List_DestroyFn destroy; // null: the data stay with the caller
  List_Item *freeItems;   // spare pool items, linked through next
  List_Chunk *chunks;     // the pool's blocks
  int nextChunkSize;      // items in the next block; 0: no pool
  List_Item *head;
  List_Item *tail;
};

enum List_Placement {
  List_Placement_Head = 0,
  List_Placement_Tail = 1,
  List_Placement_Before = 2,
  List_Placement_After = 3
};

// New list in *out. firstBlock and nextBlock are both 0 (every item allocated
// alone) or both nonzero (a pool: firstBlock items now, nextBlock in the next
// block, doubling after each). 1 for mixed sizes, null out or no memory.
int List_create(List **out, List_DestroyFn destroy, int firstBlock, int nextBlock);
// Drops every item (destroying the data when the list owns them), frees the
// pool and the list, and nulls *list. Null list or *list does nothing.
void List_destroy(List **list);
int List_getSize(const List *list);
void *List_getData(const List_Item *item);
// The item holds data; the old data is destroyed first when the list owns its
// data and it is not null. 1 for a null list or item.
int List_setData(List *list, List_Item *item, void *data);
// The item holds data; the old data is not destroyed. 1 for a null item.
int List_overwriteData(List_Item *item, void *data);
// The item after item; the head for a null item; null at the end.
List_Item *List_getNext(const List *list, const List_Item *item);
int List_isLastItem(const List *list, const List_Item *item);
// The item at index from the head, or null.
List_Item *List_getByIndex(const List *list, int index);
// Position of item, or -1 when absent.
int List_getItemIndex(const List *list, const List_Item *item);
// The first item after start (from the head when start is null) for which
// find(key, data) is 0, or whose data is key when find is null. A find
// result of 2 ends the search with null.
List_Item *List_find(const List *list, const void *key, List_FindFn find, const List_Item *start);
// Calls fn(item, user) for each item after start (from the head when null);
// fn may remove the item it is given. fn returning -1 stops with 0, 1 stops
// with 1. 0 at the end; 1 for a null list or function.
int List_enumerate(List *list, int (*fn)(List_Item *item, void *user), void *user,
                   const List_Item *start);
// Adds data at the head, the tail, before or after reference (which must
// then be given; in an empty list the item is the only one). Before a
// reference not in the list appends at the tail; after needs a reference in
// the list. The new item, or null for no memory or bad arguments.
List_Item *List_add(List *list, void *data, List_Item *reference, int placement);
// Adds data after the run of leading items it does not sort before (after
// equal ones): compare(data, item data) >= 0 ascending, <= 0 when descending
// is nonzero. The new item, or null.
List_Item *List_addOrdered(List *list, void *data, List_CompareFn compare, int descending);
// Moves item before (2) or after (3) reference, both in the list. 0 also when
// nothing needs doing; 1 for null arguments or another placement; 19 when an
// item is not in the list.
int List_move(List *list, List_Item *item, List_Item *reference, int placement);
// Unlinks and drops *item and nulls *item. 1 for a null list or pointer; 0
// when *item is null or the list is empty (nothing done); 19 when the item
// is not in the list (nothing done).
int kelda_List_remove(List *list, List_Item **item);
// Stable sort, ascending, or descending when descending is exactly 1: List_sort
// relinks the items, List_fastDataSwapSort moves the data between items. 1
// for a null list or comparator or no memory.
int List_sort(List *list, List_CompareFn compare, int descending);
int List_fastDataSwapSort(List *list, List_CompareFn compare, int descending);

// The record a serialisation callback reads and writes.
struct List_Archive {
  int reading;   // nonzero: items are read into the list
  int endOfData; // set by the callback when the data are exhausted
  void *user;
};
enum List_SerialisePhase {
  List_SerialisePhase_Begin = 0,
  List_SerialisePhase_End = 1,
  List_SerialisePhase_Item = 2
};
typedef int (*List_SerialiseFn)(int phase, void *owner, List_Item *item, List_Archive *archive);
// Calls callback with Begin, then Item for each item (writing) or for fresh
// items appended while the callback accepts them (reading), then End. 0 or 1;
// out-of-memory results are also marked ignorable.
int List_serialise(List *list, void *owner, List_SerialiseFn callback, List_Archive *archive);

// Stack: a List without data-destroy function whose top is the tail; its
// pool starts with 10 items and grows by 5, 10, 20 ...
typedef List Stack;
Stack *Stack_create(void);
// data (not null) pushed; null when refused or no memory.
void *Stack_push(Stack *stack, void *data);
void *Stack_pop(Stack *stack);
void *Stack_peek(const Stack *stack);
// Data at index counted from the bottom (0 is the oldest), or null.
void *Stack_getByIndex(const Stack *stack, int index);
// Frees the stack; the data stay with the caller. Null does nothing.
void Stack_destroy(Stack *stack);
