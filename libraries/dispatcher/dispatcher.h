// The dispatcher: the thin layer through which the application creates
// documents, starts their loading and disposes of them, registers for the
// engine's events, and puts a view of a nested document into a document.
#pragma once

#include <stdint.h>

#include "libraries/platform/alien_types.h"
#include "libraries/platform/event/event.h"

struct Edr;
struct Edr_Object;
struct Url;
struct Kelda_AgentLoadData;

// A new empty document and the claimed handle of its root; both null on
// failure.
int Kelda_documentCreate(Kelda_Context *ctx, struct Edr **doc, struct Edr_Object **root);
void Kelda_documentDestroy(struct Edr *doc);
// Starts loading url into doc (url and loadData are consumed). With a url
// the root handle must be given (8 otherwise); without one nothing starts:
// 8 when ctx and doc are both given, else 0.
int Dispatcher_translateDocument(Kelda_Context *ctx, struct Edr *doc, struct Edr_Object *root, struct Url *url,
                                 struct Kelda_AgentLoadData *loadData, int flags);
// The page box's size; both 0 and the layout's error when there is none.
int Kelda_getDocumentSize(struct Edr *doc, int32_t section, int32_t page, float *width, float *height);
// Handlers on the engine's event queue; out of memory is only marked
// ignorable.
int Kelda_registerEventHandler(Kelda_Context *ctx, int type, Event_HandlerFn fn, void *data);
int Kelda_deregisterEventHandler(Kelda_Context *ctx, int type, Event_HandlerFn fn, void *data);
// A view of nested under parent, scaled and offset, in a group styled to
// fill its container. 0, or 1 with the real error sent as an error event of
// category 10 for the nested document.
int Kelda_createView(Kelda_Context *ctx, struct Edr *doc, struct Edr_Object *parent, struct Edr_Object **view,
                     struct Edr *nested, int32_t section, int32_t page, int32_t scale, int32_t x, int32_t y);
