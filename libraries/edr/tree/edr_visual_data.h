// A document's visual data record: the screen-side state that belongs to
// its laid-out pages rather than to the document tree (the page list that
// layout keeps, the focus, the highlight colours, the thumbnail window and
// the update id). The document holds it in its visual record; the document
// view makes, reads and destroys it (libraries/docview/edr_visual.h), and
// layout keeps its pages in it.
#pragma once

#include <stdint.h>

#include "libraries/platform/alien_types.h"
#include "libraries/platform/thread/pal_thread.h"
#include "libraries/rasteriser/box.h"

struct Edr;
struct Edr_Object;
struct Edr_Layout_Page;

// R, G, B, A.
typedef struct Edr_Visual_Colour {
  uint8_t r, g, b, a;
} Edr_Visual_Colour;

typedef struct Edr_VisualData {
  struct Edr_Layout_Page *pages; // the page list (libraries/layout/page_list.h)
  int32_t pageCount;             // the pages in it, kept with it
  // Each change of the list counts in pagesVersion (under the write lock).
  // The cursor remembers the page last found and its place, for lookups
  // that go through the list in order; readers write it under a sequence
  // count (odd while written) and walk from the start when it is being
  // written or out of date.
  uint32_t pagesVersion;
  int32_t outdatedPages; // pages of the list marked outdated, for the prune
  uint32_t pageCursorSeq;
  uint32_t pageCursorVersion;
  int32_t pageCursorIndex;
  struct Edr_Layout_Page *pageCursor;
  int32_t passDepth;             // layout passes running (page_list.h)
  int32_t heldAdded;             // 1 + the first position of a placeholder page not announced yet; 0: none
  int32_t readersHolding;        // readers of every page at once: no page gives its content back meanwhile
  uint64_t settledAt;            // the page clock at the pages' last settle (page_list.h); 0: none yet
  Pal_Thread_Mutex focusLock;
  struct Edr_Object *focus; // claimed handle, or null
  void *focusArea;          // laid-out area the focus came through; null: the whole object
  int32_t strength;         // 0 plain, 2 active
  BoundingBox focusBox;     // outline box in page coordinates
  int32_t focusPage;        // index of the outline's page in the page list
  int32_t searchActive;
  uint16_t *searchText;
  int32_t searchTextLength;
  int32_t smallestTextTarget;
  int32_t largestTextTarget;
  uint32_t searchFlags;
  void *searchSession;
  Edr_Visual_Colour focusBorder, focusFill, activeBorder, activeFill, searchFill, searchBorder;
  int32_t searchBorderWidth;
  Edr_Visual_Colour searchListFill, searchListBorder;
  int32_t searchListBorderWidth;
  Edr_Visual_Colour selectionFill, selectionFieldFill, selectionBorder;
  Edr_Visual_Colour caretColour;
  int32_t selectionBorderWidth;
  int32_t caretWidthDivisor;
  int32_t thumbnailsEnabled;
  int32_t thumbnailsMax;
  int32_t thumbnailFirst; // -1: no window
  int32_t thumbnailLast;
  int32_t lastViewedPage; // -1: none
  uint32_t updateId;      // raised by every write lock of the visual data
  // Not part of the visible state: the engine the record reads its
  // properties from, and its document (set once the document owns it).
  Kelda_Context *context;
  struct Edr *doc;
  int32_t lockReady; // the focus lock was initialised
  int animationTimer; // id of the animation timer, 0 when none
} Edr_VisualData;

// The focus lock; nothing without visual data. Layout installs these as the
// decoration lock of every container.
void Edr_Focus_lockData(struct Edr *doc);
void Edr_Focus_unlockData(struct Edr *doc);
