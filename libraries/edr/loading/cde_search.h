// Text search over a document for the document view: a search object holds
// the document, the caller's result function and the options of the
// current search; the layout's search engine does the matching. For a
// document still loading its pages on demand, the search object lends the
// engine a way to claim a page: it asks the page processor for the page and
// waits until it is loaded.
#pragma once

#include <stdint.h>

#include "libraries/edr/edr.h"
#include "libraries/platform/thread/pal_thread.h"

typedef struct CdeSearch CdeSearch;

// code: 0 found (or a progress step), 1 nothing, 2 beginning reached, 3 end
// reached, 5 no text, 6 cancelled, 7 next page. direction: 0 forward, 1
// backward, 2 the current result again.
typedef void (*CdeSearch_ResultFn)(void *userData, CdeSearch *search, int code, int zero, int32_t result,
                                   int direction);

struct CdeSearch {
  Kelda_Context *context;
  CdeSearch_ResultFn resultFn;
  void *userData;
  Edr *doc; // a counted reference while a search is set up
  int listMode;
  int32_t listParameter;
  int32_t contextBefore;
  int32_t contextAfter;
  int claimsPages;
  Pal_Thread_Semaphore pageReady;
};

// Option flags handed to the search engine.
enum { CdeSearch_Option = 1, CdeSearch_List = 2, CdeSearch_ClaimPages = 12 };

// A zeroed search object. 0, 1 (*search null) or the semaphore's error.
int CdeSearch_create(Kelda_Context *ctx, CdeSearch_ResultFn resultFn, void *userData, CdeSearch **search);
// Clears and frees it; null does nothing.
void CdeSearch_destroy(CdeSearch *search);
// Starts a search for text in doc from page and point (x, y) (document
// units; x and y also name the start point for the engine's zoom range).
// Pages are claimed when the document has more than one page and still
// loads them on demand. 0 or an error (the search object then cleared,
// except when counting the pages fails).
int CdeSearch_setup(CdeSearch *search, Edr *doc, const uint16_t *text, int option, int32_t x, int32_t y,
                    int listMode, int32_t listParameter, int32_t contextBefore, int32_t contextAfter,
                    int32_t page, const int32_t point[2]);
// One step in a direction; 0 and nothing when no search is set up.
int CdeSearch_search(CdeSearch *search, int direction);
void CdeSearch_cancel(CdeSearch *search);
// Cancels and forgets the document and the list options.
void CdeSearch_clear(CdeSearch *search);
int CdeSearch_setCurrentListResult(CdeSearch *search, int32_t n);
// Each given output is zeroed, then filled from result n: its page, its
// box (four words) and its zoom range.
int CdeSearch_getResultInfo(CdeSearch *search, int32_t n, int32_t *page, int32_t box[4], int32_t *smallest,
                            int32_t *largest);
int CdeSearch_getResultText(CdeSearch *search, int32_t n, uint16_t **text, int32_t *length);
// The code the caller receives for a search-engine status.
int CdeSearch_codeForStatus(int status);
