#include "libraries/platform/event/event_cblist.h"

#include "libraries/platform/error.h"
#include "libraries/platform/memory/pal_mem.h"
#include "libraries/strings/containers/list.h"

namespace {

enum { KindInfo = 0, KindError = 1 };

struct CbItem {
  int kind;
  void *data;
  Event_CbFn fn;
};

struct TargetPair {
  int code;
  int target;
};

void freeItem(void *data) { Pal_Mem_free(data); }

// List_find match: same kind (0 or 1) and same function.
int sameEntry(const void *key, void *data) {
  const CbItem *k = (const CbItem *)key;
  const CbItem *d = (const CbItem *)data;
  bool match = k->kind == d->kind && (k->kind == KindInfo || k->kind == KindError) && k->fn == d->fn;
  return match ? 0 : 1;
}

List_Item *findEntry(Event_CbList *list, int kind, Event_CbFn fn) {
  CbItem key = {kind, nullptr, fn};
  return List_find(list, &key, sameEntry, nullptr);
}

int add(Event_CbList *list, int kind, Event_CbFn fn, Event_CbFn reference, int placement,
        void *data) {
  if (list == nullptr) return Event_CbList_Error_NoList;
  List_Item *ref = reference != nullptr ? findEntry(list, kind, reference) : nullptr;
  if (findEntry(list, kind, fn) != nullptr) return 0;
  CbItem *item = (CbItem *)Pal_Mem_malloc(sizeof *item);
  if (item == nullptr) return Error_OutOfMemory;
  item->kind = kind;
  item->data = data;
  item->fn = fn;
  if (List_add(list, item, ref, placement) == nullptr) {
    Pal_Mem_free(item);
    return Event_CbList_Error_Refused;
  }
  return 0;
}

void removeEntry(Event_CbList *list, int kind, Event_CbFn fn) {
  if (list == nullptr) return;
  List_Item *item = findEntry(list, kind, fn);
  if (item != nullptr) (void)kelda_List_remove(list, &item); // an item of the list: cannot fail
}

struct Report {
  int kind;
  Quarel_Context *core;
  int code;
  void *data;
};

int callOne(List_Item *item, void *user) {
  const Report *r = (const Report *)user;
  const CbItem *cb = (const CbItem *)List_getData(item);
  if (cb->kind != r->kind) return 0;
  return cb->fn(r->core, r->code, r->data, cb->data) != 0 ? 1 : 0;
}

int handle(Event_CbList *list, int kind, Quarel_Context *core, int code, void *data) {
  if (list == nullptr) return 0;
  Report r = {kind, core, code, data};
  List_enumerate(list, callOne, &r, nullptr);
  return 0;
}

int samePairCode(const void *key, void *data) {
  return ((const TargetPair *)data)->code == *(const int *)key ? 0 : 1;
}

} // namespace

int Event_CbList_create(Event_CbList **out) {
  if (out == nullptr) return Event_CbList_Error_Create;
  *out = nullptr;
  return List_create(out, freeItem, 0, 0) == 0 ? 0 : Event_CbList_Error_Create;
}

void Event_CbList_destroy(Event_CbList **list) {
  if (list != nullptr) List_destroy(list);
}

int Event_CbList_errorEntryAdd(Event_CbList *list, Event_CbFn fn, Event_CbFn reference,
                               int placement, void *data) {
  return add(list, KindError, fn, reference, placement, data);
}

int Event_CbList_infoEntryAdd(Event_CbList *list, Event_CbFn fn, Event_CbFn reference,
                              int placement, void *data) {
  return add(list, KindInfo, fn, reference, placement, data);
}

void Event_CbList_errorEntryRemove(Event_CbList *list, Event_CbFn fn) {
  removeEntry(list, KindError, fn);
}

void Event_CbList_infoEntryRemove(Event_CbList *list, Event_CbFn fn) {
  removeEntry(list, KindInfo, fn);
}

int Event_CbList_handleErrorEvent(Event_CbList *list, Quarel_Context *core, int code, void *data) {
  return handle(list, KindError, core, code, data);
}

int Event_CbList_handleInfoEvent(Event_CbList *list, Quarel_Context *core, int code, void *data) {
  return handle(list, KindInfo, core, code, data);
}

int Event_TargetList_create(Event_TargetList **out) {
  if (out == nullptr) return Error_BadArgument;
  *out = nullptr;
  Event_TargetList *h = (Event_TargetList *)Pal_Mem_calloc(1, sizeof *h);
  if (h == nullptr) return Error_OutOfMemory;
  if (List_create(&h->list, freeItem, 0, 0) != 0) {
    Pal_Mem_free(h);
    return Event_TargetList_Error_Create;
  }
  *out = h;
  return 0;
}

void Event_TargetList_destroy(Event_TargetList **holder) {
  if (holder == nullptr || *holder == nullptr) return;
  List_destroy(&(*holder)->list);
  Pal_Mem_free(*holder);
  *holder = nullptr;
}

int Event_TargetList_getInfoTarget(Event_TargetList *holder, int code) {
  if (holder == nullptr) return Event_Target_Both;
  List_Item *item = List_find(holder->list, &code, samePairCode, nullptr);
  return item != nullptr ? ((TargetPair *)List_getData(item))->target : Event_Target_Both;
}

int Event_TargetList_setInfoTarget(Event_TargetList *holder, int code, int target) {
  if (holder == nullptr) return Event_TargetList_Error_NoList;
  if (target != Event_Target_Host && target != Event_Target_Callbacks && target != Event_Target_Both)
    return 0;
  List_Item *item = List_find(holder->list, &code, samePairCode, nullptr);
  if (target == Event_Target_Both) {
    if (item != nullptr) (void)kelda_List_remove(holder->list, &item); // an item of the list: cannot fail
    return 0;
  }
  if (item != nullptr) {
    ((TargetPair *)List_getData(item))->target = target;
    return 0;
  }
  TargetPair *pair = (TargetPair *)Pal_Mem_malloc(sizeof *pair);
  if (pair == nullptr) return Error_OutOfMemory;
  pair->code = code;
  pair->target = target;
  if (List_add(holder->list, pair, nullptr, List_Placement_Tail) == nullptr) {
    Pal_Mem_free(pair);
    return Event_TargetList_Error_Refused;
  }
  return 0;
}
