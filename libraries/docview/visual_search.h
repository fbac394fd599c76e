// Text search over laid-out pages.
//
// The application reaches the search through the document calls
// Edr_Layout_search*, which go through a table of operations installed in
// the engine context by Edr_Layout_searchInit; without the table every call
// answers that there is no search. A search session (one per document, in
// its visual data) remembers the start point, the folded search text and
// the current hit; each run (forward, backward) steps to the next hit in
// reading order, wrapping once around the document and stopping where it
// began, highlights it and reports it to the caller's result callback. Runs
// started through Edr_Layout_search execute on a worker job
// ("doSearchWorker").
#pragma once

#include <stdint.h>

#include "libraries/docview/visual_select.h"
#include "libraries/edr/loading/edr_search_result.h"
#include "libraries/platform/alien_types.h"
#include "libraries/rasteriser/box.h"

struct Edr;
struct Edr_Object;
struct Edr_VisualData;
struct Edr_Layout_Page;


// A place in the document: the object (claimed) or, in a document loaded
// on demand, the node trail leading to it; the unit offset in the object's
// whole text; the text piece of the laid-out object it was found in.
typedef struct Layout_DocumentPosition {
  struct Edr *doc;
  struct Edr_Object *object; // claimed, or null
  int32_t *trail;            // owned, or null
  int32_t offset;
  int32_t row, column;       // table cell, -1 outside a table
  int32_t substring;
} Layout_DocumentPosition;

// A hit: its first and last units as laid out (trusted while the visual
// update id is updateId) and the same places in the document (when valid),
// from which the laid-out places are found again after a relayout.
typedef struct Layout_SearchResult {
  int32_t id; // index in the result list, else 0
  int valid;  // the document positions are set
  Layout_DocumentPosition start, end;
  uint32_t updateId;
  Layout_DisplayPosition startDisplay, endDisplay;
  int32_t page;
  BoundingBox box;           // the highlight's first line
  int32_t smallest, largest; // text sizes of the matched runs (16.16)
} Layout_SearchResult;


// The operations behind the document calls, in slot order.
typedef struct Layout_SearchApi {
  int (*start)(struct Edr *doc, const uint16_t *text, int32_t page, int32_t x, int32_t y,
               int32_t smallest, int32_t largest, uint32_t flags);
  void (*destroy)(struct Edr *doc);
  int (*execute)(struct Edr *doc, int direction, void *user, Layout_SearchResultFn result,
                 Layout_SearchClaimFn claim, Layout_SearchReleaseFn release);
  void (*stop)(struct Edr *doc);
  int (*resume)(struct Edr *doc, int32_t page, int32_t x, int32_t y);
  int (*inProgress)(struct Edr *doc);
  int (*gotoPage)(struct Edr *doc, int32_t page);
  void (*restoreHighlight)(struct Edr *doc);
  int (*getResultInfo)(struct Edr *doc, int32_t id, Layout_SearchResultInfo *info);
  int (*setCurrentListResult)(struct Edr *doc, int32_t id);
  int (*getText)(struct Edr *doc, int32_t id, int32_t before, int32_t after, uint16_t **text,
                 int32_t *offset);
  void (*splSetCurrentPage)(struct Edr *doc, int32_t page);
  int (*setStopPosition)(struct Edr *doc, int32_t page, int32_t x, int32_t y);
} Layout_SearchApi;

// Installs the table in ctx once; 0.
int Edr_Layout_searchInit(Kelda_Context *ctx);

int Edr_Layout_searchStart(struct Edr *doc, const uint16_t *text, int32_t page, int32_t x,
                           int32_t y, int32_t smallest, int32_t largest, uint32_t flags);
void Edr_Layout_searchDestroy(struct Edr *doc);
int Edr_Layout_search(struct Edr *doc, int direction, void *user, Layout_SearchResultFn result,
                      Layout_SearchClaimFn claim, Layout_SearchReleaseFn release);
void Edr_Layout_searchStop(struct Edr *doc);
int Edr_Layout_searchResume(struct Edr *doc, int32_t page, int32_t x, int32_t y);
int Edr_Layout_searchInProgress(struct Edr *doc);
int Edr_Layout_searchGotoPage(struct Edr *doc, int32_t page);
void Edr_Layout_searchRestoreHighlight(struct Edr *doc);
int Edr_Layout_searchGetResultInfo(struct Edr *doc, int32_t id, Layout_SearchResultInfo *info);
int Edr_Layout_searchSetCurrentListResult(struct Edr *doc, int32_t id);
int Edr_Layout_searchGetText(struct Edr *doc, int32_t id, int32_t before, int32_t after,
                             uint16_t **text, int32_t *offset);
void Edr_Layout_splSearchSetCurrentPage(struct Edr *doc, int32_t page);
int Edr_Layout_searchSetStopPosition(struct Edr *doc, int32_t page, int32_t x, int32_t y);

// The search proper; the caller holds the document and visual-data read
// locks. A run calls result once at its end (null allowed), also when it
// fails: kind 5 then (6 when cancelled), and the stored search text is
// cleared so that later runs report the same.
int Layout_searchStart(struct Edr *doc, const uint16_t *text, int32_t page, int32_t x, int32_t y,
                       int32_t smallest, int32_t largest, uint32_t flags);
// A new session over the search text and flags stored by the last start.
// 4110 when none is stored, 4112 when shown reflowed, 1.
int Layout_searchResume(struct Edr *doc, int32_t page, int32_t x, int32_t y);
int Layout_searchForward(struct Edr *doc, void *user, Layout_SearchResultFn result);
int Layout_searchBack(struct Edr *doc, void *user, Layout_SearchResultFn result);
// Snaps to the current result (list mode: the current list result, 4111
// when there is none), looking the other way when there is no hit yet.
int Layout_searchSnapToResult(struct Edr *doc, void *user, Layout_SearchResultFn result);
int Layout_searchGotoPage(struct Edr *doc, int32_t page);
// 1 when a session took the stop position, else 0.
int Layout_searchSetStopPosition(struct Edr *doc, int32_t page, int32_t x, int32_t y);
// The result with id (outside list mode: the current one). 0, 4110, 4111.
int Layout_searchGetResultInfo(struct Edr *doc, int32_t id, Layout_SearchResultInfo *info);
// Makes result id the current one of the list, redrawing the old and new
// current hits. 0, 4110, 4111 or the highlight's error.
int Layout_searchSetCurrentListResult(struct Edr *doc, int32_t id);
// The text around result id (outside list mode: the current one): at most
// before units before the match and after units after it, cut at word
// boundaries, white space collapsed unless the search text relies on it;
// *offset the match's place in it. Without text to show, a copy of the
// search text and offset 0. 0, 4110, 4111 or 1.
int Layout_searchGetText(struct Edr *doc, int32_t id, int32_t before, int32_t after,
                         uint16_t **text, int32_t *offset);
// Draws the session's hits again after a relayout, finding them through
// their document positions; a failure ends the session.
void Layout_searchRestoreHighlight(struct Edr *doc);
void Layout_splSearchSetCurrentPage(struct Edr *doc, int32_t page);
// Ends the session; outside list mode a current hit goes to *current (when
// given, else it is freed).
void Layout_searchCancel(struct Edr *doc, Layout_SearchResult **current);
void Layout_searchDestroy(struct Edr *doc);
// Fills the result's document positions from its display positions
// (claiming the objects, or making node trails in a document loaded on
// demand); valid on success. 0, 4108 (an end shows no document object) or 1.
int Layout_convertDisplayListResultToEdr(struct Edr *doc, Layout_SearchResult *result);
// Brings the result's display positions up to date: unchanged while the
// layout is, else found again from its document positions. 0, 4108 (not
// laid out), or 1547 (a node trail leads to no object).
int Layout_convertEdrResultToDisplayList(struct Edr *doc, Layout_SearchResult *result);
// Frees a result, its trails and its handles; null accepted.
void Layout_destroySearchResult(Layout_SearchResult *result);
// The laid-out page showing obj (for text going on over pages, the last
// whose text starts at or before offset). 0 or 4097.
int Edr_Visual_findPageContainingObject(struct Edr *doc, struct Edr_VisualData *vd,
                                        struct Edr_Object *obj, int32_t offset,
                                        struct Edr_Layout_Page **page);
// Frees a session record left in visual data being destroyed.
void Layout_searchFreeSession(void *session);
// The session's status: 0 fresh or all searched, 1 hit after the start
// point, 2 end reached, 3 hit before the start point, 4 cancelled; -1 without
// a session.
int Layout_searchStatus(struct Edr *doc);
