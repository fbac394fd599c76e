// Container: a container interface over a table of operations, with one
// implementation, an intrusive doubly linked list. Every item is a caller's
// record carrying a link pair at a fixed offset chosen when the container is
// set up; the container never allocates or frees items, so a record can sit
// in a container without extra allocation and leave it in constant time.
// The Container* functions check their arguments and call through the table.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The link pair inside every item: the neighbours' link pairs (null at ends).
struct Container_Link {
  Container_Link *previous;
  Container_Link *next;
};

struct Container;

// Nonzero while newItem belongs after stored.
typedef int (*Container_CompareFn)(void *newItem, void *stored);
// Nonzero when item matches key.
typedef int (*Container_MatchFn)(const void *key, void *item);

struct Container_Fns {
  int (*init)(Container *c);
  int (*destroy)(Container *c); // 0, or 2 when items remain
  int (*addFirst)(Container *c, void *item);
  int (*addLast)(Container *c, void *item);
  int (*addBefore)(Container *c, void *reference, void *item);
  int (*addAfter)(Container *c, void *reference, void *item);
  int (*addInOrder)(Container *c, void *item);
  void *(*find)(Container *c, const void *key);
  int (*remove)(Container *c, void *item); // the item must be in c
  void *(*getFirst)(Container *c);
  void *(*getLast)(Container *c);
  void *(*getNext)(Container *c, void *item);
  void *(*getPrevious)(Container *c, void *item);
};

// In the caller's storage.
struct Container {
  Container_Fns *fns;
  Container_CompareFn compare;
  Container_MatchFn match;
  size_t linkOffset; // of the Container_Link inside every item
  int32_t count;
  Container_Link *head;
  Container_Link *tail;
};

enum { Container_Kind_List = 0 };

// Sets up an empty container of kind 0 whose items carry their links at
// linkOffset. 1 for a null container, another kind or no memory.
int ContainerInit(Container *c, int kind, size_t linkOffset);
// Fills every slot with the list implementation.
void ContainerGetListFns(Container_Fns *fns);
// Frees the operation table; 0, or 2 when items remained (left linked to
// each other, untouched). 1 for a null or unset container.
int ContainerDestroy(Container *c);
void ContainerSetCompareFn(Container *c, Container_CompareFn compare);
void ContainerSetMatchFn(Container *c, Container_MatchFn match);
// 0, or 1 when the container, its table or an item is missing.
int ContainerAddFirst(Container *c, void *item);
int ContainerAddLast(Container *c, void *item);
int ContainerAddBefore(Container *c, void *reference, void *item);
int ContainerAddAfter(Container *c, void *reference, void *item);
// Links item before the first stored item it does not belong after (at the
// end when none). 1 also without a compare function.
int ContainerAddInOrder(Container *c, void *item);
// The first item matching key; null also without a match function.
void *ContainerFind(Container *c, const void *key);
int ContainerRemove(Container *c, void *item);
void *ContainerGetFirst(Container *c);
void *ContainerGetNext(Container *c, void *item);
int ContainerSize(const Container *c);
