/*
 * Keeps a first-in, first-out list of document areas and drains it on a background worker. A push
 * copies the area into the list and starts a worker when none is recorded; the worker pops areas,
 * hands them to the callback and then drops their document references. One mutex guards both the
 * list and the job pointer. Whichever side clears the job pointer under that mutex decides the
 * worker's end: the worker detaches itself, or the destroying thread joins it.
 */
#include "libraries/docview/edr_doc_area_handler.h"

#include "libraries/edr/edr.h"
#include "libraries/platform/event/worker.h"
#include "libraries/platform/memory/pal_mem.h"

int DocAreaList_create(DocAreaList **list) {
  *list = (DocAreaList *)Pal_Mem_calloc(1, sizeof(DocAreaList));
  if (*list == nullptr) return Error_OutOfMemory;
  (*list)->tail = &(*list)->head;
  return 0;
}

int DocAreaList_push(DocAreaList *list, const DocArea *area) {
  DocAreaNode *node = (DocAreaNode *)Pal_Mem_calloc(1, sizeof(DocAreaNode));
  if (node == nullptr) return Error_OutOfMemory;
  node->area = *area;
  if (area->words[0] != 0) Edr_createReference((Edr *)area->words[0]);
  *list->tail = node;
  list->tail = &node->next;
  return 0;
}

int DocAreaList_pop(DocAreaList *list, DocArea *area) {
  DocAreaNode *node = list->head;
  if (node == nullptr) return 0;
  list->head = node->next;
  // Tail still points into the node that is freed below, so an emptied list must aim it back at
  // head or the next push would write into freed memory.
  if (list->head == nullptr) list->tail = &list->head;
  *area = node->area;
  Pal_Mem_free(node);
  return 1;
}

void DocAreaList_destroy(DocAreaList *list) {
  if (list == nullptr) return;
  DocArea area;
  while (DocAreaList_pop(list, &area))
    if (area.words[0] != 0) Edr_destroy((Edr *)area.words[0]);
  Pal_Mem_free(list);
}

int DocAreaHandler_create(Kelda_Context *ctx, DocAreaHandler **out, DocAreaHandler_Fn callback,
                          void *userData) {
  *out = nullptr;
  DocAreaHandler *h = (DocAreaHandler *)Pal_Mem_calloc(1, sizeof(DocAreaHandler));
  if (h == nullptr) return Error_OutOfMemory;
  int err = Pal_Thread_mutexInit(ctx, &h->mutex);
  if (err != 0) {
    Pal_Mem_free(h);
    return err;
  }
  h->context = ctx;
  h->callback = callback;
  h->userData = userData;
  err = DocAreaList_create(&h->list);
  if (err != 0) {
    Pal_Thread_doMutexDestroy(&h->mutex);
    Pal_Mem_free(h);
    return err;
  }
  *out = h;
  return 0;
}

namespace {

void processTheList(void *data) {
  DocAreaHandler *h = (DocAreaHandler *)data;
  Pal_Thread_doMutexLock(&h->mutex);
  DocArea area;
  while (DocAreaList_pop(h->list, &area)) {
    // The callback runs unlocked, so other threads can push while it works; the popped area is a
    // private copy.
    Pal_Thread_doMutexUnlock(&h->mutex);
    h->callback(h->userData, &area);
    // The reference taken by the push is held until the callback has returned.
    if (area.words[0] != 0) Edr_destroy((Edr *)area.words[0]);
    Pal_Thread_doMutexLock(&h->mutex);
  }
  // Detach only while the handler still holds the job: a destroy that took
  // it joins it instead, which frees it once.
  if (h->job != nullptr) {
    Worker_detach(h->job);
    h->job = nullptr;
  }
  Pal_Thread_doMutexUnlock(&h->mutex);
}

} // namespace

int DocAreaHandler_push(DocAreaHandler *h, const DocArea *area) {
  Pal_Thread_doMutexLock(&h->mutex);
  int err = DocAreaList_push(h->list, area);
  // The job is created with the mutex held, so the new worker cannot pop or test h->job before the
  // pointer is stored.
  if (err == 0 && h->job == nullptr)
    err = Worker_createInternal(h->context, &h->job, 2, processTheList, h, nullptr, 0x4800,
                                "processTheList");
  Pal_Thread_doMutexUnlock(&h->mutex);
  return err;
}

void DocAreaHandler_destroy(DocAreaHandler *h) {
  if (h == nullptr) return;
  Pal_Thread_doMutexLock(&h->mutex);
  Worker *job = h->job;
  h->job = nullptr;
  Pal_Thread_doMutexUnlock(&h->mutex);
  if (job != nullptr) {
    Worker_shutdown(job);
    // Joined after the mutex is released: the worker needs it to finish.
    Worker_join(job);
  }
  DocAreaList_destroy(h->list);
  Pal_Thread_doMutexDestroy(&h->mutex);
  Pal_Mem_free(h);
}
