#include "libraries/strings/containers/container.h"

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"

namespace {

Container_Link *linkOf(const Container *c, void *item) {
  return (Container_Link *)((char *)item + c->linkOffset);
}

void *itemOf(const Container *c, Container_Link *link) {
  return link != nullptr ? (void *)((char *)link - c->linkOffset) : nullptr;
}

// Links item's pair between before and after (either null at an end).
void linkBetween(Container *c, Container_Link *before, Container_Link *link, Container_Link *after) {
  link->previous = before;
  link->next = after;
  if (before != nullptr)
    before->next = link;
  else
    c->head = link;
  if (after != nullptr)
    after->previous = link;
  else
    c->tail = link;
  c->count++;
}

int listInit(Container *c) {
  c->head = nullptr;
  c->tail = nullptr;
  return 0;
}

int listDestroy(Container *c) { return c->head != nullptr ? 2 : 0; }

int listAddFirst(Container *c, void *item) {
  linkBetween(c, nullptr, linkOf(c, item), c->head);
  return 0;
}

int listAddLast(Container *c, void *item) {
  linkBetween(c, c->tail, linkOf(c, item), nullptr);
  return 0;
}

int listAddBefore(Container *c, void *reference, void *item) {
  Container_Link *ref = linkOf(c, reference);
  linkBetween(c, ref->previous, linkOf(c, item), ref);
  return 0;
}

int listAddAfter(Container *c, void *reference, void *item) {
  Container_Link *ref = linkOf(c, reference);
  linkBetween(c, ref, linkOf(c, item), ref->next);
  return 0;
}

int listAddInOrder(Container *c, void *item) {
  Container_Link *at = c->head;
  while (at != nullptr && c->compare(item, itemOf(c, at)) != 0) at = at->next;
  linkBetween(c, at != nullptr ? at->previous : c->tail, linkOf(c, item), at);
  return 0;
}

void *listFind(Container *c, const void *key) {
  for (Container_Link *at = c->head; at != nullptr; at = at->next)
    if (c->match(key, itemOf(c, at)) != 0) return itemOf(c, at);
  return nullptr;
}

int listRemove(Container *c, void *item) {
  Container_Link *link = linkOf(c, item);
  if (link->previous != nullptr)
    link->previous->next = link->next;
  else
    c->head = link->next;
  if (link->next != nullptr)
    link->next->previous = link->previous;
  else
    c->tail = link->previous;
  link->previous = nullptr;
  link->next = nullptr;
  c->count--;
  return 0;
}

void *listGetFirst(Container *c) { return itemOf(c, c->head); }
void *listGetLast(Container *c) { return itemOf(c, c->tail); }
void *listGetNext(Container *c, void *item) { return itemOf(c, linkOf(c, item)->next); }
void *listGetPrevious(Container *c, void *item) { return itemOf(c, linkOf(c, item)->previous); }

bool usable(const Container *c) { return c != nullptr && c->fns != nullptr; }

} // namespace

void ContainerGetListFns(Container_Fns *fns) {
  if (fns == nullptr) return;
  *fns = Container_Fns{
      .init = listInit,
      .destroy = listDestroy,
      .addFirst = listAddFirst,
      .addLast = listAddLast,
      .addBefore = listAddBefore,
      .addAfter = listAddAfter,
      .addInOrder = listAddInOrder,
      .find = listFind,
      .remove = listRemove,
      .getFirst = listGetFirst,
      .getLast = listGetLast,
      .getNext = listGetNext,
      .getPrevious = listGetPrevious,
  };
}

int ContainerInit(Container *c, int kind, size_t linkOffset) {
  if (c == nullptr || kind != Container_Kind_List) return Error_OutOfMemory;
  c->fns = (Container_Fns *)Pal_Mem_malloc(sizeof(Container_Fns));
  if (c->fns == nullptr) return Error_OutOfMemory;
  ContainerGetListFns(c->fns);
  c->linkOffset = linkOffset;
  c->compare = nullptr;
  c->match = nullptr;
  c->count = 0;
  return c->fns->init(c);
}

int ContainerDestroy(Container *c) {
  if (!usable(c) || c->fns->destroy == nullptr) return 1;
  int r = c->fns->destroy(c);
  Pal_Mem_free(c->fns);
  c->fns = nullptr;
  return r;
}

void ContainerSetCompareFn(Container *c, Container_CompareFn compare) {
  if (c != nullptr) c->compare = compare;
}

void ContainerSetMatchFn(Container *c, Container_MatchFn match) {
  if (c != nullptr) c->match = match;
}

int ContainerAddFirst(Container *c, void *item) {
  if (!usable(c) || c->fns->addFirst == nullptr || item == nullptr) return 1;
  return c->fns->addFirst(c, item);
}

int ContainerAddLast(Container *c, void *item) {
  if (!usable(c) || c->fns->addLast == nullptr || item == nullptr) return 1;
  return c->fns->addLast(c, item);
}

int ContainerAddBefore(Container *c, void *reference, void *item) {
  if (!usable(c) || c->fns->addBefore == nullptr || reference == nullptr || item == nullptr)
    return 1;
  return c->fns->addBefore(c, reference, item);
}

int ContainerAddAfter(Container *c, void *reference, void *item) {
  if (!usable(c) || c->fns->addAfter == nullptr || reference == nullptr || item == nullptr)
    return 1;
  return c->fns->addAfter(c, reference, item);
}

int ContainerAddInOrder(Container *c, void *item) {
  if (!usable(c) || c->fns->addInOrder == nullptr || c->compare == nullptr || item == nullptr)
    return 1;
  return c->fns->addInOrder(c, item);
}

void *ContainerFind(Container *c, const void *key) {
  if (!usable(c) || c->fns->find == nullptr || c->match == nullptr) return nullptr;
  return c->fns->find(c, key);
}

int ContainerRemove(Container *c, void *item) {
  if (!usable(c) || c->fns->remove == nullptr || item == nullptr) return 1;
  return c->fns->remove(c, item);
}

void *ContainerGetFirst(Container *c) {
  if (!usable(c) || c->fns->getFirst == nullptr) return nullptr;
  return c->fns->getFirst(c);
}

void *ContainerGetNext(Container *c, void *item) {
  if (!usable(c) || c->fns->getNext == nullptr || item == nullptr) return nullptr;
  return c->fns->getNext(c, item);
}

int ContainerSize(const Container *c) { return c != nullptr ? c->count : 0; }
