// Display callbacks: each client that shows a document (a view, a
// thumbnailer) registers a set of functions on it, and the document's
// producers (layout, image decoders, thumbnailers, page-on-demand loading)
// report changes through every registered set. The first set registered
// wakes the document manager. Beside the per-document sets the engine keeps
// a registry with a default set for new documents and a list of update
// callbacks addressed by handle.
//
// The callbacks run with the document's display mutex held: a callback must
// not register or deregister sets on the same document.
#pragma once

#include <stdint.h>

#include "libraries/edr/edr.h"

enum {
  Edr_Display_Error_NoFunction = 0x8C00, // no registered set has the function
  Edr_Display_Error_NotFound = 0x8C01,   // no registry, or handle not registered
  // A thumbnail function's answer for a page its display does not show.
  Edr_Display_ThumbnailNotShown = 4114
};

// The page reference handed to document updates and thumbnails starts with
// the document.
typedef int (*Edr_Display_DocumentUpdateFn)(void *owner, void *w1, void *w2, void *pageRef,
                                            void *w4, void *w5, void *w6);
typedef struct Edr_Display_FrameRef {
  Edr *doc;
  int32_t section;
  int32_t page;
  int32_t box[4];
} Edr_Display_FrameRef;
typedef int (*Edr_Display_MovieFrameFn)(void *owner, Edr_Display_FrameRef *frame, void *w1, void *w2);
typedef int (*Edr_Display_ThumbnailFn)(void *owner, void *ref, void *word);
typedef int (*Edr_Display_LoadingStateFn)(void *owner, void *ref, void *state);

typedef struct Edr_Display {
  void *owner;
  Edr_Display_DocumentUpdateFn documentUpdate;
  Edr_Display_MovieFrameFn movieFrame;
  Edr_Display_ThumbnailFn thumbnail;
  Edr_Display_LoadingStateFn loadingState;
  int32_t viewedSection;
  int32_t viewedPage;
  struct Edr_Display *next;
} Edr_Display;

// Appends a set; the first one tells the document manager. 0 (also for a
// null doc) or 1.
int Edr_Display_registerUpdateFns(Edr *doc, void *owner, Edr_Display_DocumentUpdateFn documentUpdate,
                                  Edr_Display_MovieFrameFn movieFrame, Edr_Display_ThumbnailFn thumbnail,
                                  Edr_Display_LoadingStateFn loadingState);
// Removes the first set equal in all five words.
void Edr_Display_deregisterUpdateFns(Edr *doc, void *owner, Edr_Display_DocumentUpdateFn documentUpdate,
                                     Edr_Display_MovieFrameFn movieFrame, Edr_Display_ThumbnailFn thumbnail,
                                     Edr_Display_LoadingStateFn loadingState);
// Records the page shown by the first set matching owner and the three functions.
void Edr_Display_setPageViewed(Edr *doc, void *owner, Edr_Display_DocumentUpdateFn documentUpdate,
                               Edr_Display_MovieFrameFn movieFrame, Edr_Display_ThumbnailFn thumbnail,
                               int32_t section, int32_t page);
// 1 when some set shows that page.
int Edr_Display_isPageViewed(Edr *doc, int32_t section, int32_t page);

// Call each set's function in order until one answers nonzero; that answer,
// 0 when every called function gave 0, 0x8C00 when no set has the function.
// A thumbnail function answering Edr_Display_ThumbnailNotShown passes the
// update on to the later sets; that answer stands only when no later set
// answers otherwise.
// pageRef / ref point at a record whose first word is the document.
int Edr_Display_documentUpdate(void *w1, void *w2, void *pageRef, void *w4, void *w5, void *w6);
int Edr_Display_movieFrameUpdate(Edr_Display_FrameRef *frame, void *w1, void *w2); // 16 for null frame
int Edr_Display_thumbnailUpdate(void *ref, void *word);
// Calls every set's loading-state function; results are ignored.
void Edr_Display_onDemandLoadingStateUpdate(void *ref, void *state);

// The default set on a new document and its removal at destruction.
int Edr_Display_initDocument(Edr *doc);
void Edr_Display_finDocument(Edr *doc);

/* ---- the engine's display registry ---------------------------------------------------- */

typedef struct Edr_Display_Registry Edr_Display_Registry;
typedef int (*Edr_Display_UpdateCallback)(Kelda_Context *ctx, void *userData, void *word);
// What Edr_Display_doUpdateCallback is given.
typedef struct Edr_Display_UpdateRequest {
  void *word[2];
  void *handle;
  void *userData;
} Edr_Display_UpdateRequest;

// 0, 16 without a context, 1 out of memory, or the mutex's error.
int Edr_Display_initialise(Kelda_Context *ctx);
void Edr_Display_finalise(Kelda_Context *ctx);
// The default set registered on every new document.
void Edr_Display_setDefault(Kelda_Context *ctx, void *owner, Edr_Display_DocumentUpdateFn documentUpdate,
                            Edr_Display_MovieFrameFn movieFrame, Edr_Display_ThumbnailFn thumbnail);
// A handle, or null when out of memory or there is no registry.
void *Edr_Display_registerCallback(Kelda_Context *ctx, Edr_Display_UpdateCallback callback, void *userData);
// 0 (also for a null handle) or 0x8C01.
int Edr_Display_deregisterCallback(Kelda_Context *ctx, void *handle);
// callback(ctx, user data, word) of the request's handle; the request's own
// user data wins when non-null. 16, 0x8C01 or the callback's answer.
int Edr_Display_doUpdateCallback(Kelda_Context *ctx, const Edr_Display_UpdateRequest *request, void *word);
