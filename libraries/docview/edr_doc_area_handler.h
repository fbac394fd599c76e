// The document area handler: runs work on document areas in the background,
// one area at a time and in the order they were pushed, on a worker job
// ("processTheList") that exists only while areas wait. The document client
// uses it for thumbnails. While an area waits in the list it holds one
// counted reference on its document.
#pragma once

#include <stdint.h>

#include "libraries/platform/alien_types.h"
#include "libraries/platform/thread/pal_thread.h"

struct Edr;
struct Worker;

// Word 0 is the document, words 1 and 2 section and page; the others are
// carried unchanged for the callback.
typedef struct DocArea {
  intptr_t words[8];
} DocArea;

typedef struct DocAreaNode {
  DocArea area;
  struct DocAreaNode *next;
} DocAreaNode;

typedef struct DocAreaList {
  DocAreaNode *head;
  DocAreaNode **tail; // the link the next push writes
} DocAreaList;

// 0 or 1 (no memory; *list null).
int DocAreaList_create(DocAreaList **list);
// Copies the area and takes a reference on its document. 0 or 1.
int DocAreaList_push(DocAreaList *list, const DocArea *area);
// 1 with the head area copied out (its reference passes to the caller), 0
// when empty.
int DocAreaList_pop(DocAreaList *list, DocArea *area);
// Drops the references of the areas left. Null allowed.
void DocAreaList_destroy(DocAreaList *list);

typedef void (*DocAreaHandler_Fn)(void *userData, const DocArea *area);

typedef struct DocAreaHandler {
  Kelda_Context *context;
  struct Worker *job; // the running job, or null
  Pal_Thread_Mutex mutex;
  DocAreaList *list;
  DocAreaHandler_Fn callback;
  void *userData;
} DocAreaHandler;

int DocAreaHandler_create(Kelda_Context *ctx, DocAreaHandler **handler, DocAreaHandler_Fn callback,
                          void *userData);
// Queues the area and starts a job when none runs. The push's or the
// start's error; an area whose job could not start waits for the next push.
int DocAreaHandler_push(DocAreaHandler *handler, const DocArea *area);
// Stops and waits for a running job; queued areas are dropped without the
// callback. Never from inside the callback. Null allowed.
void DocAreaHandler_destroy(DocAreaHandler *handler);
