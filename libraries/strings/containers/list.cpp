#include "libraries/strings/containers/list.h"

#include <stddef.h>

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"

namespace {

// The pool never asks for a block larger than this many items.
const int MaxChunkItems = 1 << 20;

List_Item *takeItem(List *list) {
  if (list->nextChunkSize == 0) return (List_Item *)Pal_Mem_calloc(1, sizeof(List_Item));
  if (list->freeItems == nullptr) {
    size_t n = (size_t)list->nextChunkSize;
    List_Chunk *chunk = (List_Chunk *)Pal_Mem_malloc(sizeof(List_Chunk) + n * sizeof(List_Item));
    if (chunk == nullptr) return nullptr;
    chunk->block = (List_Item *)(chunk + 1);
    chunk->next = list->chunks;
    list->chunks = chunk;
    for (size_t i = 0; i < n; i++) {
      chunk->block[i].data = nullptr;
      chunk->block[i].next = i + 1 < n ? &chunk->block[i + 1] : nullptr;
    }
    list->freeItems = chunk->block;
    if (list->nextChunkSize <= MaxChunkItems / 2) list->nextChunkSize *= 2;
  }
  List_Item *item = list->freeItems;
  list->freeItems = item->next;
  item->data = nullptr;
  item->next = nullptr;
  return item;
}

void dropItem(List *list, List_Item *item) {
  if (list->destroy != nullptr) list->destroy(item->data);
  if (list->nextChunkSize == 0) {
    Pal_Mem_free(item);
    return;
  }
  item->data = nullptr;
  item->next = list->freeItems;
  list->freeItems = item;
}

// The link that points at item (the head link or the predecessor's next), or
// null when item is not in the list.
List_Item **linkTo(List *list, const List_Item *item) {
  for (List_Item **link = &list->head; *link != nullptr; link = &(*link)->next)
    if (*link == item) return link;
  return nullptr;
}

// The item whose next field is link, or null for the list's head link.
List_Item *itemOfLink(List *list, List_Item **link) {
  return link == &list->head ? nullptr : (List_Item *)((char *)link - offsetof(List_Item, next));
}

// The last item of a chain.
List_Item *lastItem(List_Item *head) {
  while (head != nullptr && head->next != nullptr) head = head->next;
  return head;
}

// Links item after prev (at the head when prev is null).
void linkAfter(List *list, List_Item *prev, List_Item *item) {
  List_Item **link = prev != nullptr ? &prev->next : &list->head;
  item->next = *link;
  *link = item;
  if (item->next == nullptr) list->tail = item;
  list->size++;
}

// True when b must come before a in the sorted order (a precedes b now).
bool mustExchange(List_CompareFn compare, int descending, const void *a, const void *b) {
  return descending == 1 ? compare(a, b) < 0 : compare(b, a) < 0;
}

// Stable merge sort of a null-terminated chain of count items; returns the head.
List_Item *mergeSort(List_Item *head, int count, List_CompareFn compare, int descending) {
  if (count < 2) return head;
  int half = count / 2;
  List_Item *mid = head;
  for (int i = 1; i < half; i++) mid = mid->next;
  List_Item *right = mid->next;
  mid->next = nullptr;
  List_Item *left = mergeSort(head, half, compare, descending);
  right = mergeSort(right, count - half, compare, descending);
  List_Item *merged = nullptr;
  List_Item **end = &merged;
  while (left != nullptr && right != nullptr) {
    if (mustExchange(compare, descending, left->data, right->data)) {
      *end = right;
      right = right->next;
    } else {
      *end = left;
      left = left->next;
    }
    end = &(*end)->next;
  }
  *end = left != nullptr ? left : right;
  return merged;
}

} // namespace

int List_create(List **out, List_DestroyFn destroy, int firstBlock, int nextBlock) {
  if (out == nullptr) return Error_OutOfMemory;
  *out = nullptr;
  if ((firstBlock == 0) != (nextBlock == 0) || firstBlock < 0 || nextBlock < 0 ||
      firstBlock > MaxChunkItems || nextBlock > MaxChunkItems)
    return Error_OutOfMemory;
  List *list = (List *)Pal_Mem_calloc(1, sizeof(List));
  if (list == nullptr) return Error_OutOfMemory;
  list->destroy = destroy;
  if (firstBlock != 0) {
    list->nextChunkSize = firstBlock;
    List_Item *first = takeItem(list);
    if (first == nullptr) {
      Pal_Mem_free(list);
      return Error_OutOfMemory;
    }
    first->next = list->freeItems; // back to the pool
    list->freeItems = first;
    list->nextChunkSize = nextBlock;
  }
  *out = list;
  return 0;
}

void List_destroy(List **handle) {
  if (handle == nullptr || *handle == nullptr) return;
  List *list = *handle;
  for (List_Item *item = list->head; item != nullptr;) {
    List_Item *next = item->next;
    dropItem(list, item);
    item = next;
  }
  for (List_Chunk *chunk = list->chunks; chunk != nullptr;) {
    List_Chunk *next = chunk->next;
    Pal_Mem_free(chunk);
    chunk = next;
  }
  Pal_Mem_free(list);
  *handle = nullptr;
}

int List_getSize(const List *list) { return list != nullptr ? list->size : 0; }

void *List_getData(const List_Item *item) { return item != nullptr ? item->data : nullptr; }

int List_setData(List *list, List_Item *item, void *data) {
  if (list == nullptr || item == nullptr) return Error_OutOfMemory;
  if (list->destroy != nullptr && item->data != nullptr) list->destroy(item->data);
  item->data = data;
  return 0;
}

int List_overwriteData(List_Item *item, void *data) {
  if (item == nullptr) return Error_OutOfMemory;
  item->data = data;
  return 0;
}

List_Item *List_getNext(const List *list, const List_Item *item) {
  if (list == nullptr) return nullptr;
  return item != nullptr ? item->next : list->head;
}

int List_isLastItem(const List *list, const List_Item *item) {
  return list != nullptr && item != nullptr && item == list->tail ? 1 : 0;
}

List_Item *List_getByIndex(const List *list, int index) {
  if (list == nullptr || index < 0 || index >= list->size) return nullptr;
  List_Item *item = list->head;
  while (index-- > 0 && item != nullptr) item = item->next;
  return item;
}

int List_getItemIndex(const List *list, const List_Item *item) {
  if (list == nullptr || item == nullptr) return -1;
  int index = 0;
  for (const List_Item *i = list->head; i != nullptr; i = i->next, index++)
    if (i == item) return index;
  return -1;
}

List_Item *List_find(const List *list, const void *key, List_FindFn find, const List_Item *start) {
  if (list == nullptr) return nullptr;
  for (List_Item *item = start != nullptr ? start->next : list->head; item != nullptr;
       item = item->next) {
    if (find == nullptr) {
      if (item->data == key) return item;
      continue;
    }
    int r = find(key, item->data);
    if (r == 0) return item;
    if (r == 2) return nullptr;
  }
  return nullptr;
}

int List_enumerate(List *list, int (*fn)(List_Item *item, void *user), void *user,
                   const List_Item *start) {
  if (list == nullptr || fn == nullptr) return 1;
  List_Item *item = start != nullptr ? start->next : list->head;
  while (item != nullptr) {
    List_Item *next = item->next;
    int r = fn(item, user);
    if (r == -1) return 0;
    if (r == 1) return 1;
    item = next;
  }
  return 0;
}

List_Item *List_add(List *list, void *data, List_Item *reference, int placement) {
  if (list == nullptr || placement < List_Placement_Head || placement > List_Placement_After)
    return nullptr;
  bool relative = placement == List_Placement_Before || placement == List_Placement_After;
  if (relative && reference == nullptr) return nullptr;

  List_Item *prev = nullptr;
  if (list->head == nullptr || placement == List_Placement_Head) {
    prev = nullptr;
  } else if (placement == List_Placement_Tail) {
    prev = list->tail;
  } else if (placement == List_Placement_After) {
    prev = reference;
  } else {
    List_Item **link = linkTo(list, reference);
    prev = link == nullptr ? list->tail : itemOfLink(list, link); // not in the list: append
  }
  List_Item *item = takeItem(list);
  if (item == nullptr) return nullptr;
  item->data = data;
  linkAfter(list, prev, item);
  return item;
}

List_Item *List_addOrdered(List *list, void *data, List_CompareFn compare, int descending) {
  if (list == nullptr || compare == nullptr) return nullptr;
  List_Item *prev = nullptr;
  for (List_Item *item = list->head; item != nullptr; item = item->next) {
    int r = compare(data, item->data);
    if (descending != 0 ? r > 0 : r < 0) break;
    prev = item;
  }
  List_Item *item = takeItem(list);
  if (item == nullptr) return nullptr;
  item->data = data;
  linkAfter(list, prev, item);
  return item;
}

int List_move(List *list, List_Item *item, List_Item *reference, int placement) {
  if (list == nullptr || item == nullptr || reference == nullptr ||
      (placement != List_Placement_Before && placement != List_Placement_After))
    return Error_OutOfMemory;
  if (item == reference || list->size < 2) return 0;
  if (placement == List_Placement_Before ? item->next == reference : reference->next == item)
    return 0;
  List_Item **link = linkTo(list, item);
  if (link == nullptr || linkTo(list, reference) == nullptr) return Error_NotFound;

  *link = item->next;
  if (list->tail == item) list->tail = itemOfLink(list, link);
  list->size--;
  List_Item *prev =
      placement == List_Placement_Before ? itemOfLink(list, linkTo(list, reference)) : reference;
  linkAfter(list, prev, item);
  return 0;
}

int kelda_List_remove(List *list, List_Item **itemPointer) {
  if (list == nullptr || itemPointer == nullptr) return Error_OutOfMemory;
  List_Item *item = *itemPointer;
  if (item == nullptr || list->head == nullptr) return 0;
  List_Item **link = linkTo(list, item);
  if (link == nullptr) return Error_NotFound;
  *link = item->next;
  if (list->tail == item) list->tail = itemOfLink(list, link);
  list->size--;
  dropItem(list, item);
  *itemPointer = nullptr;
  return 0;
}

int List_sort(List *list, List_CompareFn compare, int descending) {
  if (list == nullptr || compare == nullptr) return Error_OutOfMemory;
  if (list->size < 2) return 0;
  list->head = mergeSort(list->head, list->size, compare, descending);
  list->tail = lastItem(list->head);
  return 0;
}

int List_fastDataSwapSort(List *list, List_CompareFn compare, int descending) {
  if (list == nullptr || compare == nullptr) return Error_OutOfMemory;
  if (list->size < 2) return 0;
  // Sort a chain of stand-in items holding the data, then hand the data back
  // to the list's items in their order: the items themselves stay in place.
  size_t n = (size_t)list->size;
  List_Item *chain = (List_Item *)Pal_Mem_malloc(n * sizeof(List_Item));
  if (chain == nullptr) return Error_OutOfMemory;
  size_t i = 0;
  for (List_Item *item = list->head; item != nullptr && i < n; item = item->next, i++) {
    chain[i].data = item->data;
    chain[i].next = i + 1 < n ? &chain[i + 1] : nullptr;
  }
  List_Item *sorted = mergeSort(chain, (int)n, compare, descending);
  for (List_Item *item = list->head; item != nullptr && sorted != nullptr; item = item->next) {
    item->data = sorted->data;
    sorted = sorted->next;
  }
  Pal_Mem_free(chain);
  return 0;
}

int List_serialise(List *list, void *owner, List_SerialiseFn callback, List_Archive *archive) {
  if (list == nullptr || callback == nullptr || archive == nullptr) return 1;
  int r = callback(List_SerialisePhase_Begin, owner, nullptr, archive);
  if (r != 0) {
    Error_signalOomIfOom(r);
    return 1;
  }
  int result = 0;
  if (archive->reading == 0) {
    for (List_Item *item = list->head; item != nullptr; item = item->next) {
      r = callback(List_SerialisePhase_Item, owner, item, archive);
      if (r != 0) {
        Error_signalOomIfOom(r);
        result = 1;
        break;
      }
    }
  } else {
    for (;;) {
      List_Item *item = takeItem(list);
      if (item == nullptr) {
        archive->endOfData = 1;
        result = 1;
        break;
      }
      r = callback(List_SerialisePhase_Item, owner, item, archive);
      if (r == 0 && archive->endOfData == 0) {
        linkAfter(list, list->tail, item);
        continue;
      }
      dropItem(list, item);
      if (r != 0) {
        Error_signalOomIfOom(r);
        archive->endOfData = 1;
        result = 1;
      }
      break;
    }
  }
  Error_signalOomIfOom(callback(List_SerialisePhase_End, owner, nullptr, archive));
  return result;
}

Stack *Stack_create(void) {
  List *list = nullptr;
  return List_create(&list, nullptr, 10, 5) == 0 ? list : nullptr;
}

void *Stack_push(Stack *stack, void *data) {
  if (data == nullptr) return nullptr;
  return List_add(stack, data, nullptr, List_Placement_Tail) != nullptr ? data : nullptr;
}

void *Stack_pop(Stack *stack) {
  if (stack == nullptr || stack->tail == nullptr) return nullptr;
  List_Item *top = stack->tail;
  void *data = top->data;
  (void)kelda_List_remove(stack, &top); // an item of the list: cannot fail
  return data;
}

void *Stack_peek(const Stack *stack) {
  return stack != nullptr && stack->tail != nullptr ? stack->tail->data : nullptr;
}

void *Stack_getByIndex(const Stack *stack, int index) {
  return List_getData(List_getByIndex(stack, index));
}

void Stack_destroy(Stack *stack) { List_destroy(&stack); }
