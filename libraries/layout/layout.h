// Flow layout's entry points and its per-document context.
//
// Layout_walkEdr lays a styled document out section by section into pages
// of static objects, handing each finished page to the page list (and the
// document's displays) at once. It runs on the document's manager thread
// under the document read lock. Without a request every section whose root
// object is marked changed is laid out again; with a restart request one
// page of one section is laid out again from the page's recorded start.
//
// The per-document layout context keeps what layout holds between passes:
// the fonts it opened and the cache of text attributes, under one soft-thread
// mutex (the walk holds it while it lays out).
#pragma once

#include <stdint.h>

#include "libraries/edr/loading/edr_manager.h"
#include "libraries/layout/text_attrs.h"
#include "libraries/platform/thread/pal_thread.h"

typedef struct Edr Edr;
struct Layout_Container;
struct Edr_Layout_StartPosition;

typedef struct Layout_Context {
  Layout_FontList fonts;
  Layout_TextAttrsCache cache;
  int32_t lookup[2]; // reset to -1 by every pass
  // The document pages of the selection's first and last object as the
  // pass finds them: -1 unknown, -2 once its highlight has been restored.
  // Reset to -1 by every pass.
  int32_t selection[2];
  Pal_Thread_Mutex mutex; // over the caches; made by the first pass
  int32_t hasMutex;
  // The border sides table cells' boxes draw, each distinct set kept once
  // for every box pointing at it, until the context is finalised.
  struct Layout_SharedSides *sharedSides;
  int32_t sharedSideSets;
  // The pages laid out again one by one (restart requests) since the last
  // pass over the document's changed sections, and how often each was:
  // the latest 512 pages counted each, in a ring.
  struct {
    int32_t section, page, times;
  } relaid[512];
  int32_t relaidCount, relaidNext;
  int32_t relaidTotal, relaidMost;
  int32_t laidOut; // pages handed over by every walk since the document opened
  // A restart's last page, moved on past the one asked for while the page
  // after it begins elsewhere than it did (up to restartReach pages: an
  // edited page's restart goes on up to Layout_RestartReach, any other
  // none), and whether the restart ended where the layout met the one
  // before: the page after it begins where it began. Set by each restart.
  int32_t restartLast;
  int32_t restartMet;
  int32_t restartReach;
} Layout_Context;

// The most pages a restart lays out past the last one asked for, looking
// for the page where the layout meets the one before.
enum { Layout_RestartReach = 8 };

// The restart request: eight words.
enum {
  Layout_Request_Section = 0,
  Layout_Request_FirstPage = 1,
  Layout_Request_LastPage = 2,
  Layout_Request_Object = 3, // the first object of the page (null: the section's start)
  Layout_Request_Offset = 4,
  Layout_Request_TopMargin = 5,
  Layout_Request_Indent = 6,
  Layout_Request_Marker = 7,
  Layout_Request_Words = 8
};
typedef struct Layout_RestartRequest {
  intptr_t words[Layout_Request_Words];
} Layout_RestartRequest;

// The engine's start-up and shut-down hooks (nothing to do).
int Layout_initialise(void);
void Layout_finalise(void);

// 0 and a new, empty context in *context, or 1.
int Layout_initialiseDoc(Layout_Context **context);
// Closes the fonts and frees the cache and the context; null allowed.
void Layout_finaliseDoc(Layout_Context *context);
// Brings the selection words up to date with a finished page: page is its
// document page number, holdsFirst and holdsLast whether it shows the
// selection's first and last object. Returns the page whose highlight is
// to be restored now (the selection's first page, once layout has gone
// more than one page past its last page; the words are then done), or -1.
int32_t Layout_Selection_notePage(int32_t selection[2], int32_t page, int holdsFirst,
                                  int holdsLast);

// *laidOut the pages every walk has handed over since the document opened;
// since the last pass over the document's changed sections, *total the
// pages laid out again one by one (a page given back and taken again, an
// edited page) and *most the most times one page was. Zeros without a
// context.
void Layout_relaidPages(Edr *doc, int32_t *laidOut, int32_t *total, int32_t *most);

// Start of a pass: 16 for a null context, else 0.
int Layout_openDoc(Layout_Context *context, Edr *doc);
// End of a pass: drops unused cache entries. Null allowed.
void Layout_closeDoc(Layout_Context *context);
// Frees the layout data of a group; null allowed.
void Layout_ObjData_destroy(void *data);

// Lays the document out (request null) or one page again. 0 or an error
// (51 when the thread is being shut down); pages already handed over stay.
int Layout_walkEdr(Edr *doc, const Layout_RestartRequest *request);

// Lays the page out again: 4 when done, 1 when it could not be (the page
// was never laid out, or has no start to restart from). A page asked for
// again because it gave its content back (mutation->givenBack) that holds
// it again (the layout of a page after it made it on the way) is done
// without a layout. An edited page's layout (mutation->edited) goes on past it while the page
// after begins elsewhere than before (at most Layout_RestartReach pages):
// where it meets the layout before it and every change noted in the
// document lies on the pages it laid out, the changes' marks are cleared
// and 8 is added (4 | 8): no pass over the section need follow.
int Layout_Mutation_apply(Edr *doc, const Layout_Mutation *mutation);
void Layout_Mutation_release(Edr *doc);

// The display record of a finished page.
typedef struct Layout_DisplayRecord {
  Edr *doc;
  int32_t section;
  int32_t page;
  int32_t box[4];
} Layout_DisplayRecord;
// Hands a finished page (root null: removes it) to the page list with the
// style sheets unlocked, then tells the displays. 0 or an error (the root's
// chain is destroyed then).
int Layout_Display_update(const Layout_DisplayRecord *record, int mode,
                          struct Layout_Container *root, int status, int marquee, int blink,
                          int placeholder, int32_t highlightPage,
                          const struct Edr_Layout_StartPosition *start);
int Layout_Display_queueUpdate(const Layout_DisplayRecord *record, int thumbnail, int flag);
int Layout_Display_queueFullUpdate(const Layout_DisplayRecord *record, int thumbnail, int flag);
