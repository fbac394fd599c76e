// A document's update queue: changes that must not be made by the thread
// that asks for them (loading an image layout has just found, showing a new
// document in a frame, telling a widget's owner of a change). Each entry
// owns the references it needs; the document manager applies the queue on
// its worker before every full layout pass. At destruction the queue is
// frozen, walked once with every entry cancelled, and freed.
#pragma once

#include <stdint.h>

#include "libraries/edr/edr.h"
#include "libraries/platform/alien_types.h"

struct Url;
struct Kelda_AgentLoadData;

enum {
  Edr_Error_FrameRecursion = 0x615, // a frame would load its own document's (or an ancestor's) URL
  Edr_Error_QueueFrozen = 0x627
};

// Loads url into target (it takes over url and loadData).
typedef int (*Edr_FrameLoadFn)(Kelda_Context *ctx, Edr *target, Edr_Obj obj, struct Url *url,
                               struct Kelda_AgentLoadData *loadData, int flags);
typedef int (*Edr_WidgetFn)(Edr_Obj obj, intptr_t a, intptr_t b, intptr_t c);

// 1 when out of memory, or the mutex's error.
int Edr_UpdateQ_create(Edr *doc);
// Walks the queue with every entry discarded, then frees it.
void Edr_UpdateQ_destroy(Edr *doc);
// No entry is accepted from then on.
void Edr_UpdateQ_freeze(Edr *doc);
// Flag 1 cancels every queued frame change, flag 2 every image load.
void Edr_UpdateQ_cancel(Edr *doc, int flags);
// Applies the queued entries (the manager, before each full pass).
void Edr_UpdateQ_apply(Edr *doc);
// Walks the entries queued so far, applying them when apply is set.
void Edr_UpdateQ_walk(Edr *doc, int apply);
// Loads an image object now or queues the load (lockHeld: the caller holds
// the document lock). 0, 0x627, 1 or the image framework's error.
int Edr_UpdateQ_image(Edr *doc, Edr_Obj image, int lockHeld);
// Queues showing target in frame (of doc) and loading url into it; url and
// loadData are taken over whatever the result. 0, 0x615, 1 or a claim error.
int Edr_UpdateQ_frameChange(Edr *doc, Edr_Obj frame, Edr *target, Edr_Obj targetObj, struct Url *url,
                            struct Kelda_AgentLoadData *loadData, Edr_FrameLoadFn load);
// Queues fn(obj, a, b, c) for the manager's thread. 0, 1 or a claim error.
int Edr_UpdateQ_widgetModified(Edr *doc, Edr_WidgetFn fn, Edr_Obj obj, intptr_t a, intptr_t b, intptr_t c);
